#include "link/file_send.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>

#include "config/program.h"
#include "config/settings.h"
#include "config/text_file.h"
#include "link/port.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/files.h"
#include "platform/waits.h"
#include "screen/layout.h"
#include "screen/notices.h"
#include "screen/popup.h"
#include "screen/prompt.h"
#include "screen/receive.h"

namespace {
constexpr Rect BRAG_WINDOW = {14, 7, 68, 11};
constexpr Rect COMMAND_WINDOW = {8, 7, 72, 11};
constexpr int NOTICE_TICKS = 20;
// The terminal is looked at this often while a file goes out with room in the queue.
constexpr int INPUT_CHECK_MS = 20;

std::string without_line_end(std::string_view piece) {
  std::string line(piece);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

void show_open_error(WindowId w, std::string_view name) {
  screen().clear(w);
  screen().put(w, " ERROR OPENING FILE:");
  new_line(w);
  screen().put(w, name);
  wait_ticks(NOTICE_TICKS);
}

// Asks for a file name under the prompt text; false when abandoned with ESC.
bool ask_name(WindowId w, std::string_view prompt, std::string& name) {
  screen().put(w, prompt);
  new_line(w);
  return edit_file_name(w, name) != keys::ESC;
}

// Shown while the TNC takes nothing, for as long as that lasts; printed on
// the console, where there is no window to own.
OwnedWindow show_stall_hint() {
  static constexpr std::string_view LINES[] = {"The TNC has taken nothing for 10 seconds.",
                                               "Press ESC to stop sending the file."};
  if (!program.window_mode) {
    for (auto line : LINES) {
      platform.console->print(line);
      platform.console->print("\n");
    }
    return {};
  }
  OwnedWindow w = open_popup(notice_rect(static_cast<int>(LINES[0].size()), 7, 2));
  if (w.ok())
    for (int r = 0; r < 2; ++r) screen().put_centered(w.id(), r, LINES[r]);
  return w;
}

// While a file is sent: once the TNC has taken nothing for STALL_MS, ESC gives
// the rest of the file up, so a TNC that holds CTS low cannot hold the
// program for ever. A file may also take hours to go out while the queue has
// room: the terminal and the signals are still looked at, so that the program
// ends when it is told to; at exit ESC leaves at once.
class SendWatch {
 public:
  explicit SendWatch(bool exit_mode) : exit_mode_(exit_mode) {
    set_send_wait_hook([this](int64_t stalled_ms) { return check(stalled_ms); });
  }
  ~SendWatch() { set_send_wait_hook(nullptr); }
  SendWatch(const SendWatch&) = delete;
  SendWatch& operator=(const SendWatch&) = delete;
  bool given_up() const { return given_up_; }

  // Between lines, when no wait has looked for a while; false once the file is given up.
  bool keep_going() {
    const int64_t now = platform.clock->now_ms();
    if (now - last_look_ms_ < INPUT_CHECK_MS) return !given_up_;
    last_look_ms_ = now;
    // A lost terminal shows only when its input is read.
    platform.keyboard->key_waiting();
    service_signals();
    if (exit_mode_) take_exit_keys();
    return !given_up_;
  }

 private:
  bool check(int64_t stalled_ms) {
    last_look_ms_ = platform.clock->now_ms();
    if (given_up_) return false;
    if (exit_mode_) take_exit_keys();
    if (given_up_) return false;
    if (stalled_ms < STALL_MS) {
      show_hint(false);
      return true;
    }
    show_hint(true);
    if (exit_mode_ || platform.keyboard->take_key() != keys::ESC) return true;
    given_up_ = true;
    show_hint(false);
    return false;
  }

  void show_hint(bool on) {
    if (on == hint_shown_) return;
    hint_shown_ = on;
    if (on)
      hint_ = show_stall_hint();
    else
      hint_.close();
  }

  // Only the exit reads keys before a stall: at start-up they wait for the main loop.
  void take_exit_keys() {
    for (int key; (key = platform.keyboard->take_key()) >= 0;)
      if (key == keys::ESC) given_up_ = true;
  }

  bool exit_mode_;
  bool given_up_ = false;
  int64_t last_look_ms_ = -INPUT_CHECK_MS;  // the first line looks
  bool hint_shown_ = false;
  OwnedWindow hint_;
};

void report_unsent_lines(std::string_view name, int lines) {
  char count[60];
  snprintf(count, sizeof count, lines == 1 ? "%d line was not sent." : "%d lines were not sent.", lines);
  timed_notice({"Sending stopped:", name, count}, 40);
}

// Where each line handed to `sent` ends in the port's count of bytes queued,
// for as long as it may still be on its way: a stop tells from them which of
// those lines never went out.
class LinesOnTheirWay {
 public:
  void add() {
    ends_.push_back(tx_put_total());
    if (ends_.size() < trim_at_ || !port_is_open()) return;
    // Gone from the device too, and so beyond any discard; asking costs a
    // system call, so only now and then.
    // In KISS mode the count holds frames' bytes too, and may pass the total.
    const uint64_t put = tx_put_total(), waiting = tx_count();
    const uint64_t gone = put > waiting ? put - waiting : 0;
    while (!ends_.empty() && ends_.front() <= gone) ends_.pop_front();
    trim_at_ = std::max<size_t>(TRIM_LINES, 2 * ends_.size());
  }
  // After the stop: how many of them did not reach the device whole.
  int not_delivered() const {
    const uint64_t out = tx_delivered();
    int n = 0;
    for (auto e = ends_.rbegin(); e != ends_.rend() && *e > out; ++e) ++n;
    return n;
  }

 private:
  static constexpr size_t TRIM_LINES = 4096;
  std::deque<uint64_t> ends_;
  size_t trim_at_ = TRIM_LINES;
};

// Sends the file's lines, each made by `make` (false: nothing to send), handing
// each queued line to `sent`. When the operator stops it or the port goes,
// says how many lines did not go out, except at exit, which goes on at once;
// `unsent` first hears how many of the lines handed to `sent` were among them.
// False when stopped.
template <typename Make, typename Sent, typename Unsent>
bool send_lines(FILE* file, std::string_view name, bool exit_mode, Make make, Sent sent, Unsent unsent) {
  TextReader reader(file);
  char piece[TEXT_PIECE + 1];
  size_t length;
  std::string line;
  SendWatch watch(exit_mode);
  LinesOnTheirWay on_their_way;
  while (reader.read_piece(piece, length)) {
    if (!make(std::string_view(piece, length), line)) continue;
    const bool queued = send_line(line);
    if (queued) {
      sent(line);
      on_their_way.add();
    }
    if (queued && watch.keep_going()) continue;
    const bool port_gone = !port_is_open();
    if (!watch.given_up() && !port_gone) return true;  // the program is ending
    // What of the file is still queued would hold the keyboard (the main
    // loop reads no key while the queue is congested) until the TNC takes
    // it, which may be never: stopped means stopped.
    discard_output();
    const int dropped = on_their_way.not_delivered();
    if (exit_mode) return false;
    unsent(dropped);
    int left = queued ? 0 : 1;  // the line that was being sent
    while (reader.read_piece(piece, length)) left += make(std::string_view(piece, length), line);
    report_unsent_lines(name, dropped + left);
    return false;
  }
  return true;
}
}  // namespace

bool command_file_line(std::string_view piece, std::string& line) {
  if (!piece.empty() && piece[0] == '#') return false;
  line = without_line_end(piece);
  if (line.empty()) return false;
  if (line.back() == '\\') line.back() = PASS_CHAR;
  return true;
}

std::string brag_file_line(std::string_view piece) { return without_line_end(piece); }

int send_command_file(CommandFileMode mode, std::string_view name) {
  std::string path;
  FilePtr file;
  if (mode == STARTUP_MODE || mode == EXIT_MODE) {
    path = mode == STARTUP_MODE ? settings.INITFILE : settings.EXITFILE;
    file = open_regular_for_reading(path.c_str());
  } else if (mode == PROMPT_MODE) {
    OwnedWindow window = open_prompt(COMMAND_WINDOW);
    if (!window.ok()) return 1;
    path = settings.INITFILE;
    if (!ask_name(window.id(), "Please enter the command (macro) filename now...(ESC to abort)", path))
      return 1;
    file = open_regular_for_reading(path.c_str());
    screen().clear(window.id());
    if (!file) show_open_error(window.id(), path);
  } else if (mode == NAMED_MODE) {
    path = name;
    file = open_regular_for_reading(path.c_str());
    if (!file) {
      OwnedWindow window = open_prompt(COMMAND_WINDOW);
      if (window.ok()) show_open_error(window.id(), path);
    }
  }
  if (!file) return 1;
  if (!send_lines(file.get(), path, mode == EXIT_MODE, command_file_line, [](const std::string&) {}, [](int) {}))
    return mode == EXIT_MODE ? FILE_STOPPED : 0;
  return 0;
}

void send_brag_file(BragFileMode mode, std::string_view name) {
  OwnedWindow window = open_prompt(BRAG_WINDOW);
  if (!window.ok()) return;
  const WindowId w = window.id();
  std::string path;
  if (mode == BRAG_PROMPT) {
    if (!ask_name(w, "Please enter the brag filename now....(ESC to abort)", path)) return;
  } else {
    path = name;
  }
  FilePtr file = open_regular_for_reading(path.c_str());
  screen().clear(w);
  if (!file) {
    show_open_error(w, path);
    return;
  }
  screen().put(w, " Now sending file:");
  new_line(w);
  screen().put(w, path);
  send_lines(
      file.get(), path, false,
      [](std::string_view piece, std::string& line) {
        line = brag_file_line(piece);
        return true;
      },
      // An empty line still shows and logs as one.
      [](const std::string& line) { show_local_text(line.empty() ? std::string_view(" ") : line); },
      [](int lines) { log_unsent_lines(lines); });
}
