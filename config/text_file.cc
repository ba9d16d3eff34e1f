#include "config/text_file.h"

namespace {
constexpr int CTRL_Z = 0x1A;
}

int TextReader::next() {
  if (ended_) return EOF;
  int c = std::getc(file_);
  if (c != EOF && taken_ == limit_) {
    too_large_ = true;
    c = EOF;
  }
  if (c == EOF || c == CTRL_Z) {
    ended_ = true;
    return EOF;
  }
  ++taken_;
  return c;
}

bool TextReader::read_piece(char (&buffer)[TEXT_PIECE + 1], size_t& length) {
  length = 0;
  while (length < TEXT_PIECE) {
    int c = next();
    if (c == EOF) break;
    if (c == '\r') continue;
    buffer[length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[length] = '\0';
  return length > 0;
}

void TextReader::skip_rest_of_line() {
  for (int c; (c = next()) != EOF;)
    if (c == '\n') return;
}
