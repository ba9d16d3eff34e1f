// The command-file reader and its line rule over any file. Beyond surviving it: every line it
// hands out is what the TNC may get (no comment, no empty line, no line end,
// at most one piece long, the backslash only turned into the pass character at
// the end) and stands in the file as read (carriage returns gone, up to a Ctrl-Z).
#include <cstdint>
#include <cstdio>
#include <string>

#include "config/text_file.h"
#include "link/file_send.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;  // fmemopen refuses an empty buffer
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string as_read;
  for (char c : text) {
    if (c == 0x1A) break;
    if (c != '\r') as_read += c;
  }
  FILE* file = fmemopen(text.data(), text.size(), "rb");
  if (!file) __builtin_trap();
  TextReader reader(file);
  char piece[TEXT_PIECE + 1];
  size_t length;
  std::string line;
  size_t sent = 0;
  while (reader.read_piece(piece, length)) {
    if (!command_file_line(std::string_view(piece, length), line)) continue;
    if (line.empty() || line.size() > TEXT_PIECE || line[0] == '#') __builtin_trap();
    if (line.find_first_of("\n\r\x1A") != std::string::npos) __builtin_trap();
    if (line.back() == '\\') __builtin_trap();
    if (line.back() == PASS_CHAR) line.back() = '\\';
    if (as_read.find(line) == std::string::npos && (line.back() = PASS_CHAR, as_read.find(line) == std::string::npos))
      __builtin_trap();
    sent += line.size();
  }
  fclose(file);
  if (sent > as_read.size()) __builtin_trap();
  return 0;
}
