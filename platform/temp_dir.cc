#include "platform/temp_dir.h"

#include <errno.h>
#include <string.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/pelmor-XXXXXX";
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (ok()) std::filesystem::remove_all(path_, ignored);
}

bool TempDir::write(std::string_view name, std::string_view content, std::string& reason) {
  if (!ok()) {
    reason = "no temporary directory";
    return false;
  }
  std::string file = path_ + "/" + std::string(name);
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) {
    reason = strerror(errno);
    return false;
  }
  bool written = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  int error = errno;
  if (std::fclose(f) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) reason = strerror(error);
  return written;
}
