#include "tests/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <gtest/gtest.h>

#include "kit/cp437.h"
#include "tests/pty_kit.h"

namespace {

constexpr int SEND_TIMEOUT_MS = 2000;
constexpr int KILL_GRACE_MS = 500;

void sleep_ms(int ms) {
  if (ms > 0) poll(nullptr, 0, ms);
}

// Exit code or -signal, STILL_RUNNING if it has not ended within timeout_ms;
// pump is given each slice of the wait (to keep reading the program's output).
int wait_child(pid_t pid, int* status, bool* exited, int timeout_ms, const std::function<void(int)>& pump) {
  int64_t deadline = mono_ms() + timeout_ms;
  while (!*exited && pid > 0) {
    pid_t r = waitpid(pid, status, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) {
      *exited = true;
      break;
    }
    int left = remaining_ms(deadline);
    if (left == 0) return TerminalUnderTest::STILL_RUNNING;
    pump(std::min(left, 10));
  }
  if (WIFEXITED(*status)) return WEXITSTATUS(*status);
  if (WIFSIGNALED(*status)) return -WTERMSIG(*status);
  return TerminalUnderTest::STILL_RUNNING;
}

// SIGTERM to the program and its group, then SIGKILL after a grace period.
void stop_child(pid_t pid, int* status, bool* exited, const std::function<void(int)>& pump) {
  if (pid <= 0 || *exited) return;
  kill(-pid, SIGTERM);
  kill(pid, SIGTERM);
  if (wait_child(pid, status, exited, KILL_GRACE_MS, pump) != TerminalUnderTest::STILL_RUNNING) return;
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  waitpid(pid, status, 0);
  *exited = true;
}

int colour_index(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -2;
}

std::string function_key(int n, int modifier) {
  static constexpr int TILDE_CODES[] = {0, 0, 0, 0, 0, 15, 17, 18, 19, 20, 21, 23, 24};
  if (n < 1 || n > 12) {
    ADD_FAILURE() << "no function key F" << n;
    return {};
  }
  std::string mod = modifier ? ";" + std::to_string(modifier) : "";
  if (n <= 4) {
    char final = static_cast<char>('P' + n - 1);
    return modifier ? "\x1b[1" + mod + final : std::string("\x1bO") + final;
  }
  return "\x1b[" + std::to_string(TILDE_CODES[n]) + mod + "~";
}

}  // namespace

namespace keys {
std::string alt(char c) { return std::string("\x1b") + c; }
std::string ctrl(char c) { return std::string(1, static_cast<char>(c & 0x1F)); }
std::string f(int n) { return function_key(n, 0); }
std::string shift_f(int n) { return function_key(n, 2); }
std::string alt_f(int n) { return function_key(n, 3); }
std::string ctrl_f(int n) { return function_key(n, 5); }
}  // namespace keys

struct VtermCallbacks {
  // The terminal's answers to the program's queries; none once it has gone.
  static void output(const char* bytes, size_t len, void* user) {
    auto* t = static_cast<TerminalUnderTest*>(user);
    if (!t->eof_) t->write_all(std::string_view(bytes, len));
  }
  static int termprop(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<TerminalUnderTest*>(user)->cursor_visible_ = value->boolean;
    return 1;
  }
};

TerminalUnderTest::TerminalUnderTest(std::vector<std::string> argv, Launch launch, TerminalSize size)
    : size_(size) {
  vt_ = vterm_new(size.rows, size.cols);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &VtermCallbacks::output, this);
  screen_ = vterm_obtain_screen(vt_);
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c;
    std::memset(&c, 0, sizeof c);
    c.settermprop = &VtermCallbacks::termprop;
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);

  ExecArgs exec_args(std::move(argv), launch.env, true);
  pid_ = start_in_pty(exec_args, launch.cwd, size.rows, size.cols, &master_);
  if (pid_ < 0) {
    ADD_FAILURE() << "forkpty: " << std::strerror(errno);
    exited_ = eof_ = true;
  }
}

TerminalUnderTest::~TerminalUnderTest() {
  stop_child(pid_, &status_, &exited_, [this](int ms) { pump(ms); });
  if (master_ >= 0) close(master_);
  vterm_free(vt_);
}

bool TerminalUnderTest::read_once(int timeout_ms) {
  if (eof_) {
    sleep_ms(timeout_ms);
    return false;
  }
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  char buffer[8192];
  ssize_t n = read(master_, buffer, sizeof buffer);
  if (n > 0) {
    raw_.append(buffer, n);
    vterm_input_write(vt_, buffer, n);
    return true;
  }
  if (n == 0 || (errno != EAGAIN && errno != EINTR)) eof_ = true;  // EIO: the program's side is gone
  return false;
}

void TerminalUnderTest::pump(int ms) {
  int64_t deadline = mono_ms() + ms;
  do read_once(remaining_ms(deadline));
  while (remaining_ms(deadline) > 0);
}

bool TerminalUnderTest::wait_until(const std::function<bool()>& done, int timeout_ms) {
  int64_t deadline = mono_ms() + timeout_ms;
  for (;;) {
    drain();
    if (done()) return true;
    // After eof the screen stays as it is; the last bytes may have come in
    // while done() was looking, so it looks once more at the final screen.
    if (eof_) return done();
    if (remaining_ms(deadline) == 0) return false;
    read_once(std::min(remaining_ms(deadline), 50));
  }
}

bool TerminalUnderTest::wait_for_text(std::string_view text, int timeout_ms) {
  return wait_until(
      [&] {
        for (int r = 0; r < size_.rows; ++r)
          if (row_text(r).find(text) != std::string::npos) return true;
        return false;
      },
      timeout_ms);
}

bool TerminalUnderTest::wait_for_row(int row, std::string_view text, int timeout_ms) {
  return wait_until([&] { return row_text(row).find(text) != std::string::npos; }, timeout_ms);
}

bool TerminalUnderTest::wait_quiet(int quiet_ms, int timeout_ms) {
  int64_t deadline = mono_ms() + timeout_ms;
  int64_t last = mono_ms();
  while (mono_ms() - last < quiet_ms) {
    if (remaining_ms(deadline) == 0) return false;
    if (read_once(std::min<int>(remaining_ms(deadline), quiet_ms))) last = mono_ms();
  }
  return true;
}

Cell TerminalUnderTest::cell(int row, int col) {
  drain();
  Cell out{U' ', -1, -1, false, false, false, false};
  if (row < 0 || row >= size_.rows || col < 0 || col >= size_.cols) {
    ADD_FAILURE() << "cell " << row << "," << col << " is off the " << size_.rows << "x" << size_.cols << " screen";
    return out;
  }
  VTermScreenCell c;
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
  if (c.chars[0] != 0 && c.chars[0] != static_cast<uint32_t>(-1)) out.glyph = c.chars[0];
  out.fg = colour_index(c.fg, true);
  out.bg = colour_index(c.bg, false);
  out.bold = c.attrs.bold;
  out.reverse = c.attrs.reverse;
  out.underline = c.attrs.underline != 0;
  out.blink = c.attrs.blink;
  return out;
}

char32_t TerminalUnderTest::glyph(int row, int col) { return cell(row, col).glyph; }
int TerminalUnderTest::fg(int row, int col) { return cell(row, col).fg; }
int TerminalUnderTest::bg(int row, int col) { return cell(row, col).bg; }

std::string TerminalUnderTest::row_text(int row) {
  drain();
  std::string out;
  if (row < 0 || row >= size_.rows) {
    ADD_FAILURE() << "row " << row << " is off the screen";
    return out;
  }
  for (int col = 0; col < size_.cols; ++col) {
    VTermScreenCell c;
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
    if (c.chars[0] == static_cast<uint32_t>(-1)) continue;  // right half of a wide character
    if (c.chars[0] == 0) {
      out += ' ';
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i) append_utf8(out, c.chars[i]);
  }
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

Cursor TerminalUnderTest::cursor() {
  drain();
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.row, pos.col, cursor_visible_};
}

void TerminalUnderTest::write_all(std::string_view bytes) {
  int64_t deadline = mono_ms() + SEND_TIMEOUT_MS;
  while (!bytes.empty()) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      ADD_FAILURE() << "send to the program: " << std::strerror(errno);
      return;
    }
    if (remaining_ms(deadline) == 0) {
      ADD_FAILURE() << "the program takes no input; " << bytes.size() << " bytes not sent";
      return;
    }
    // Keep its output moving, or a program blocked on writing never reads.
    pollfd p{master_, POLLOUT, 0};
    if (poll(&p, 1, 10) <= 0) read_once(0);
  }
}

void TerminalUnderTest::send(std::string_view bytes) {
  if (master_ >= 0) write_all(bytes);
}

void TerminalUnderTest::press(Key key) {
  static constexpr VTermKey CODES[] = {VTERM_KEY_UP,   VTERM_KEY_DOWN, VTERM_KEY_LEFT,   VTERM_KEY_RIGHT,
                                       VTERM_KEY_HOME, VTERM_KEY_END,  VTERM_KEY_PAGEUP, VTERM_KEY_PAGEDOWN,
                                       VTERM_KEY_INS,  VTERM_KEY_DEL};
  drain();  // the modes the program has set so far
  vterm_keyboard_key(vt_, CODES[static_cast<int>(key)], VTERM_MOD_NONE);
}

void TerminalUnderTest::click(int row, int col) {
  drain();  // the mouse modes the program has set so far
  vterm_mouse_move(vt_, row, col, VTERM_MOD_NONE);
  vterm_mouse_button(vt_, 1, true, VTERM_MOD_NONE);
  vterm_mouse_button(vt_, 1, false, VTERM_MOD_NONE);
}

void TerminalUnderTest::resize(TerminalSize size) {
  drain();
  size_ = size;
  vterm_set_size(vt_, size.rows, size.cols);
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(size.rows);
  ws.ws_col = static_cast<unsigned short>(size.cols);
  ioctl(master_, TIOCSWINSZ, &ws);
}

int TerminalUnderTest::wait_exit(int timeout_ms) {
  int code = wait_child(pid_, &status_, &exited_, timeout_ms, [this](int ms) { pump(ms); });
  if (exited_) {
    // What it wrote last is still in the pty.
    int64_t deadline = mono_ms() + 500;
    while (!eof_ && remaining_ms(deadline) > 0) read_once(remaining_ms(deadline));
  }
  return code;
}

bool TerminalUnderTest::running() { return wait_exit(0) == STILL_RUNNING; }

void TerminalUnderTest::signal(int sig) {
  if (pid_ > 0 && !exited_) kill(pid_, sig);
}

std::string TerminalUnderTest::screen_dump() {
  Cursor c = cursor();
  std::string out = "screen " + std::to_string(size_.rows) + "x" + std::to_string(size_.cols) + ", cursor row " +
                    std::to_string(c.row) + " col " + std::to_string(c.col) + (c.visible ? "" : " (hidden)") +
                    (exited_ ? ", program ended" : "") + ":\n";
  for (int r = 0; r < size_.rows; ++r) {
    char number[16];
    std::snprintf(number, sizeof number, "%2d|", r);
    out += number + row_text(r) + "\n";
  }
  return out;
}

Process::Process(std::vector<std::string> argv, Launch launch) {
  ExecArgs exec_args(std::move(argv), launch.env, false);
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    exited_ = true;
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(pipe_fds[1], 1);
    close_range(3, ~0U, 0);
    setpgid(0, 0);
    exec_args.exec(launch.cwd);
  }
  close(pipe_fds[1]);
  out_ = pipe_fds[0];
  if (pid_ < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    exited_ = true;
  }
}

Process::~Process() {
  stop_child(pid_, &status_, &exited_, sleep_ms);
  if (out_ >= 0) close(out_);
}

std::string Process::read_line(int timeout_ms) {
  int64_t deadline = mono_ms() + timeout_ms;
  for (;;) {
    if (size_t nl = buffered_.find('\n'); nl != std::string::npos) {
      std::string line = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      return line;
    }
    pollfd p{out_, POLLIN, 0};
    if (out_ < 0 || poll(&p, 1, remaining_ms(deadline)) <= 0) return {};
    char buffer[4096];
    ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) return {};
    buffered_.append(buffer, n);
  }
}

int Process::wait_exit(int timeout_ms) { return wait_child(pid_, &status_, &exited_, timeout_ms, sleep_ms); }

bool Process::running() { return wait_exit(0) == TerminalUnderTest::STILL_RUNNING; }

void Process::signal(int sig) {
  if (pid_ > 0 && !exited_) kill(pid_, sig);
}

std::vector<std::string> TncSim::command(std::vector<std::string> options) {
  options.insert(options.begin(), TNCSIM_BINARY);
  return options;
}

TncSim::TncSim(std::vector<std::string> options) : process_(command(std::move(options))) {
  path_ = process_.read_line(5000);
  if (path_.empty()) ADD_FAILURE() << "tncsim did not start";
}

int TncSim::stop() {
  process_.signal(SIGTERM);
  return process_.wait_exit(3000);
}
