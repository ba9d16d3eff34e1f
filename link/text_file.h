// Reading a text file as DOS text mode does: carriage returns dropped, Ctrl-Z
// ends the file, lines taken at most 511 characters at a time.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "screen/layout.h"

constexpr size_t TEXT_LINE_MAX = 511;

class TextFile {
 public:
  bool open(std::string_view path);
  // The next line without its line feed; false at the end. A line longer than
  // 511 characters comes in pieces. A last line without a line feed counts.
  bool read_line(std::string& line);

 private:
  FilePtr file_;
  bool ended_ = false;
};
