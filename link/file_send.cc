#include "link/file_send.h"

#include <cstdio>
#include <string>

#include "config/settings.h"
#include "link/port.h"
#include "link/text_file.h"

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
  TextFile file;
  if (!file.open(path)) return 1;
  std::string line;
  while (file.read_line(line)) {
    if (!line.empty() && line[0] == '#') continue;
    if (line.empty()) continue;
    if (line.back() == '\\') line.back() = PASS_CHAR;
    send_line(line);
  }
  return 0;
}
