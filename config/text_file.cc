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

bool write_text(FILE* file, std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string_view::npos ? text.size() : lf;
    if (end > start && std::fwrite(text.data() + start, 1, end - start, file) != end - start) return false;
    if (lf == std::string_view::npos) break;
    if (std::fwrite("\r\n", 1, 2, file) != 2) return false;
    start = lf + 1;
  }
  return !std::ferror(file);
}
