#include "link/file_send.h"

#include <cstdio>
#include <string>

#include "config/settings.h"
#include "link/port.h"
#include "config/text_file.h"

int send_command_file(int mode, std::string_view name) {
  std::string path;
  if (mode == STARTUP_MODE)
    path = settings.INITFILE;
  else if (mode == EXIT_MODE)
    path = settings.EXITFILE;
  else if (mode == NAMED_MODE)
    path = name;
  else
    return 1;  // the prompt needs the entry field, which is not here yet
  FilePtr file(fopen(path.c_str(), "rb"));
  if (!file) return 1;
  TextReader reader(file.get());
  std::string line;
  while (next_command_line(reader, line)) send_line(line);
  return 0;
}

bool next_command_line(TextReader& reader, std::string& line) {
  char piece[TEXT_PIECE + 1];
  size_t length;
  while (reader.read_piece(piece, length)) {
    if (piece[0] == '#') continue;
    line.assign(piece, length);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    if (line.empty()) continue;
    if (line.back() == '\\') line.back() = PASS_CHAR;
    return true;
  }
  return false;
}
