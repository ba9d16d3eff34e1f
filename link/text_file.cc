#include "link/text_file.h"

bool TextFile::open(std::string_view path) {
  file_.reset(fopen(std::string(path).c_str(), "rb"));
  ended_ = false;
  return file_ != nullptr;
}

bool TextFile::read_line(std::string& line) {
  line.clear();
  if (!file_ || ended_) return false;
  size_t taken = 0;  // characters the piece holds, its line feed counted
  for (;;) {
    int c = fgetc(file_.get());
    if (c == EOF || c == 0x1A) {
      ended_ = true;
      return taken > 0;
    }
    if (c == '\r') continue;
    ++taken;
    if (c == '\n') return true;
    line += static_cast<char>(c);
    if (taken >= TEXT_LINE_MAX) return true;
  }
}
