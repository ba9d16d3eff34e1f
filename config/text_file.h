// Text files as DOS text mode reads them: carriage returns vanish, Ctrl-Z ends
// the file, and a line comes in pieces of at most 511 characters, its line feed
// included, as fgets into a 512-byte buffer gives them.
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

 private:
  FILE* file_;
  bool ended_ = false;
};
