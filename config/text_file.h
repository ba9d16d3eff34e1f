// Text files as DOS text mode reads them: carriage returns vanish, Ctrl-Z ends
// the file, and a line comes in pieces of at most 511 characters, its line feed
// included, as fgets into a 512-byte buffer gives them. A reader that wants
// whole lines takes the first piece and skips the rest.
#pragma once
#include <cstddef>
#include <cstdio>

#include "platform/files.h"

constexpr size_t TEXT_PIECE = 511;

class TextReader {
 public:
  explicit TextReader(FILE* file) : file_(file) {}
  // False when the file had nothing more. A last line without a line feed counts.
  bool read_piece(char (&buffer)[TEXT_PIECE + 1], size_t& length);
  // After a piece that did not end its line: passes over the rest of the line,
  // its line feed included.
  void skip_rest_of_line();

 private:
  FILE* file_;
  bool ended_ = false;
};
