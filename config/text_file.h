// Text files as DOS text mode reads them: carriage returns vanish, Ctrl-Z ends
// the file, and a line comes in pieces of at most 511 characters, its line feed
// included, as fgets into a 512-byte buffer gives them. A reader that wants
// whole lines takes the first piece and skips the rest.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/files.h"

constexpr size_t TEXT_PIECE = 511;

class TextReader {
 public:
  explicit TextReader(FILE* file) : file_(file) {}
  // Reads no more than limit bytes of the file: past them it ends as if the
  // file did, and too_large() says so.
  TextReader(FILE* file, size_t limit) : file_(file), limit_(limit) {}
  // False when the file had nothing more. A last line without a line feed counts.
  bool read_piece(char (&buffer)[TEXT_PIECE + 1], size_t& length);
  // After a piece that did not end its line: passes over the rest of the line,
  // its line feed included.
  void skip_rest_of_line();
  // Whether the file went on past the limit.
  bool too_large() const { return too_large_; }

 private:
  // The next byte, EOF at the end, at a Ctrl-Z and past the limit.
  int next();

  FILE* file_;
  size_t limit_ = SIZE_MAX;
  size_t taken_ = 0;
  bool ended_ = false;
  bool too_large_ = false;
};
