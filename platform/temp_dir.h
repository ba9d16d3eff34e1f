// A private directory for files a child program reads at its start, removed with
// them when the object goes.
#pragma once
#include <string>
#include <string_view>

class TempDir {
 public:
  // Made under $TMPDIR (or /tmp), readable by this user only; ok() tells.
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // Writes name inside the directory; false with the system's reason.
  bool write(std::string_view name, std::string_view content, std::string& reason);

 private:
  std::string path_;
};
