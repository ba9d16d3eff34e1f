#include "link/file_send.h"

#include <algorithm>
#include <deque>
#include <string>

#include "config/text_file.h"
#include "kit/keys.h"
#include "kit/platform.h"
#include "link/port.h"
#include "wait/wait.h"

namespace {
// The terminal is looked at this often while a file goes out with room in the queue.
constexpr int INPUT_CHECK_MS = 20;

std::string without_line_end(std::string_view piece) {
  std::string line(piece);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

// While a file is sent: once the TNC has taken nothing for STALL_MS, ESC gives
// the rest of the file up, so a TNC that holds CTS low cannot hold the
// program for ever. A file may also take hours to go out while the queue has
// room: the terminal and the signals are still looked at, so that the program
// ends when it is told to; at exit ESC leaves at once.
class SendWatch : public SendWaiter {
 public:
  SendWatch(Platform& platform, Waiter& wait_loop, bool exit_mode, FileSendWatcher& watcher)
      : platform(platform), wait_loop(wait_loop), exit_mode_(exit_mode), watcher_(watcher) {}
  SendWatch(const SendWatch&) = delete;
  SendWatch& operator=(const SendWatch&) = delete;
  bool given_up() const { return given_up_; }
  bool keep_waiting(int64_t stalled_ms) override { return check(stalled_ms); }

  // Between lines, when no wait has looked for a while; false once the file is given up.
  bool keep_going() {
    const int64_t now = platform.clock->now_ms();
    if (now - last_look_ms_ < INPUT_CHECK_MS) return !given_up_;
    last_look_ms_ = now;
    // A lost terminal shows only when its input is read.
    platform.keyboard->key_waiting();
    wait_loop.service_signals();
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
      report_stall(false);
      return true;
    }
    report_stall(true);
    if (exit_mode_ || platform.keyboard->take_key() != keys::ESC) return true;
    given_up_ = true;
    report_stall(false);
    return false;
  }

  // Tells the watcher of a stall's start and end, once each.
  void report_stall(bool on) {
    if (on == stall_reported_) return;
    stall_reported_ = on;
    watcher_.stalled(on);
  }

  // Only the exit reads keys before a stall: at start-up they wait for the main loop.
  void take_exit_keys() {
    for (int key; (key = platform.keyboard->take_key()) >= 0;)
      if (key == keys::ESC) given_up_ = true;
  }

  Platform& platform;
  Waiter& wait_loop;
  bool exit_mode_;
  FileSendWatcher& watcher_;
  bool given_up_ = false;
  bool stall_reported_ = false;
  int64_t last_look_ms_ = -INPUT_CHECK_MS;  // the first line looks
};

// Where each line queued ends in the port's count of bytes queued, for as
// long as it may still be on its way: a stop tells from them which of those
// lines never went out.
class LinesOnTheirWay {
 public:
  explicit LinesOnTheirWay(CommPort& comm) : comm(comm) {}
  void add() {
    ends_.push_back(comm.tx_put_total());
    if (ends_.size() < trim_at_ || !comm.port_is_open()) return;
    // Gone from the device too, and so beyond any discard; asking costs a
    // system call, so only now and then.
    // In KISS mode the count holds frames' bytes too, and may pass the total.
    const uint64_t put = comm.tx_put_total(), waiting = comm.tx_count();
    const uint64_t gone = put > waiting ? put - waiting : 0;
    while (!ends_.empty() && ends_.front() <= gone) ends_.pop_front();
    trim_at_ = std::max<size_t>(TRIM_LINES, 2 * ends_.size());
  }
  // After the stop: how many of them did not reach the device whole.
  int not_delivered() const {
    const uint64_t out = comm.tx_delivered();
    int n = 0;
    for (auto e = ends_.rbegin(); e != ends_.rend() && *e > out; ++e) ++n;
    return n;
  }
  // Of those, how many may still reach it whole.
  int in_doubt() const {
    const uint64_t out = comm.tx_delivered(), limit = out + comm.tx_in_doubt();
    int n = 0;
    for (auto e = ends_.rbegin(); e != ends_.rend() && *e > out; ++e) n += *e <= limit;
    return n;
  }

 private:
  static constexpr size_t TRIM_LINES = 4096;
  CommPort& comm;
  std::deque<uint64_t> ends_;
  size_t trim_at_ = TRIM_LINES;
};

// The line a piece of the file makes by kind's rule; false: nothing to send.
bool make_line(FileKind kind, std::string_view piece, std::string& line) {
  if (kind == FileKind::COMMAND) return command_file_line(piece, line);
  line = brag_file_line(piece);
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

FileSendResult FileSender::send_file_lines(FILE* file, FileKind kind, bool exit_mode, FileSendWatcher& watcher) {
  TextReader reader(file);
  char piece[TEXT_PIECE + 1];
  size_t length;
  std::string line;
  SendWatch watch(platform, wait_loop, exit_mode, watcher);
  LinesOnTheirWay on_their_way(comm);
  FileSendResult result;
  while (reader.read_piece(piece, length)) {
    if (!make_line(kind, std::string_view(piece, length), line)) continue;
    const bool queued = comm.send_line(line, &watch);
    if (queued) {
      watcher.line_queued(line);
      on_their_way.add();
    }
    if (queued && watch.keep_going()) continue;
    const bool port_gone = !comm.port_is_open();
    if (!watch.given_up() && !port_gone) return result;  // the program is ending
    // What of the file is still queued would hold the keyboard (the main
    // loop reads no key while the queue is congested) until the TNC takes
    // it, which may be never: stopped means stopped.
    comm.discard_output();
    result.stopped = true;
    result.not_delivered = on_their_way.not_delivered();
    result.in_doubt = on_their_way.in_doubt();
    if (exit_mode) return result;
    int left = queued ? 0 : 1;  // the line that was being sent
    while (reader.read_piece(piece, length)) left += make_line(kind, std::string_view(piece, length), line);
    result.not_sent = result.not_delivered + left;
    return result;
  }
  return result;
}
