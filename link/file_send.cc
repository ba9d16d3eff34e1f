#include "link/file_send.h"

#include <cstdio>
#include <string>

#include "config/settings.h"
#include "config/text_file.h"
#include "link/port.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/files.h"
#include "platform/waits.h"

namespace {
// The terminal is looked at this often while a file goes out: a lost terminal
// shows only when its input is read.
constexpr int INPUT_CHECK_MS = 20;
// While the transmit queue is full, room is looked for this often.
constexpr int ROOM_WAIT_MS = 5;

// A file may take hours to go out, or never end: the program must still end
// when it is told to, and at exit ESC must still leave at once.
class SendWatch {
 public:
  explicit SendWatch(bool exit_mode) : exit_mode_(exit_mode) {}

  // False once ESC has stopped the exit file.
  bool keep_going(bool force = false) {
    int64_t now = platform.clock->now_ms();
    if (force || now - last_check_ms_ >= INPUT_CHECK_MS) {
      last_check_ms_ = now;
      platform.keyboard->key_waiting();
      // Only the exit reads keys: at start-up they wait for the main loop.
      if (exit_mode_)
        for (int key; (key = platform.keyboard->take_key()) >= 0;)
          if (key == keys::ESC) stopped_ = true;
    }
    service_signals();
    return !stopped_;
  }

  bool send_line(const std::string& line) {
    for (char c : line)
      if (!send(static_cast<uint8_t>(c))) return false;
    return send(0x0D) && keep_going();
  }

 private:
  bool send(uint8_t c) {
    while (!try_send_char(c)) {
      if (!keep_going(true)) return false;
      wait_for_input(ROOM_WAIT_MS);
    }
    return true;
  }

  bool exit_mode_;
  bool stopped_ = false;
  int64_t last_check_ms_ = 0;
};
}  // namespace

int send_command_file(CommandFileMode mode, std::string_view name) {
  std::string path;
  if (mode == STARTUP_MODE)
    path = settings.INITFILE;
  else if (mode == EXIT_MODE)
    path = settings.EXITFILE;
  else if (mode == NAMED_MODE)
    path = name;
  else
    return 1;  // the prompt needs the entry field, which is not here yet
  FilePtr file = open_regular_for_reading(path.c_str());
  if (!file) return 1;
  TextReader reader(file.get());
  SendWatch watch(mode == EXIT_MODE);
  std::string line;
  while (next_command_line(reader, line))
    if (!watch.send_line(line)) return FILE_STOPPED;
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
