#include "config/text_file.h"

namespace {
constexpr int CTRL_Z = 0x1A;
}

bool TextReader::read_piece(char (&buffer)[TEXT_PIECE + 1], size_t& length) {
  length = 0;
  while (!ended_ && length < TEXT_PIECE) {
    int c = std::getc(file_);
    if (c == EOF || c == CTRL_Z) {
      ended_ = true;
      break;
    }
    if (c == '\r') continue;
    buffer[length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[length] = '\0';
  return length > 0;
}

void TextReader::skip_rest_of_line() {
  while (!ended_) {
    int c = std::getc(file_);
    if (c == EOF || c == CTRL_Z) ended_ = true;
    if (c == '\n') return;
  }
}
