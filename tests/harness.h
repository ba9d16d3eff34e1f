// End-to-end test rig: a program run in a pseudo-terminal whose output is
// interpreted by libvterm, so that tests read the screen the operator would
// see; and plain background programs (the TNC simulator) beside it.
//
//   TerminalUnderTest t({PELMOR_BINARY}, {.cwd = dir.path(), .env = {"COM1DEVICE=" + tnc.path()}});
//   ASSERT_TRUE(t.wait_for_text("cmd:", 3000)) << t.screen_dump();
//   t.send(keys::alt('x'));
//
// Every wait has a timeout; nothing blocks for ever. Screen queries first take
// in whatever output is already waiting.
#pragma once
#include <sys/types.h>
#include <termios.h>

#include <climits>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

// How to start a program. env entries are "NAME=value" (added to or replacing
// the test's own environment) or "NAME" (removed from it).
struct Launch {
  std::string cwd = {};  // empty: the test's working directory
  std::vector<std::string> env = {};
};

struct TerminalSize {
  int rows = 25;
  int cols = 80;
};

struct Cursor {
  int row;
  int col;
  bool visible;
};

// One screen cell. Colours are palette indexes as libvterm reports them (SGR
// 30-37 -> 0-7, 90-97 -> 8-15, 38;5;n -> n), -1 for the default colour, -2 for
// a direct RGB colour.
struct Cell {
  char32_t glyph;  // U' ' for an empty cell
  int fg;
  int bg;
  bool bold;
  bool reverse;
  bool underline;
  bool blink;
};

// Keys whose bytes depend on the terminal's modes (cursor keys switch to
// ESC O A once the program asks for application mode, as ncurses' keypad does).
enum class Key { Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete };

// The bytes xterm sends for keys that do not depend on modes.
namespace keys {
inline constexpr std::string_view ENTER = "\r";
inline constexpr std::string_view ESC = "\x1b";
inline constexpr std::string_view TAB = "\t";
inline constexpr std::string_view BACKSPACE = "\x7f";
// In the normal cursor mode; prefer TerminalUnderTest::press for programs that set modes.
inline constexpr std::string_view UP = "\x1b[A";
inline constexpr std::string_view DOWN = "\x1b[B";
inline constexpr std::string_view RIGHT = "\x1b[C";
inline constexpr std::string_view LEFT = "\x1b[D";
std::string alt(char c);   // ESC, then c
std::string ctrl(char c);  // ctrl('c') == "\x03"
// F1..F12: F1 "\x1bOP", F5 "\x1b[15~"; with a modifier SHIFT-F1 "\x1b[1;2P",
// CTRL-F5 "\x1b[15;5~", ALT-F1 "\x1b[1;3P".
std::string f(int n);
std::string shift_f(int n);
std::string ctrl_f(int n);
std::string alt_f(int n);
}  // namespace keys

class TerminalUnderTest {
 public:
  // wait_exit's answer while the program still runs.
  static constexpr int STILL_RUNNING = INT_MIN;

  // Starts argv[0] (looked up in PATH) with TERM=xterm-256color; a program
  // that cannot be started exits 127 with a message on the screen.
  explicit TerminalUnderTest(std::vector<std::string> argv, Launch launch = {}, TerminalSize size = {});
  // A program still running gets SIGTERM, then SIGKILL.
  ~TerminalUnderTest();
  TerminalUnderTest(const TerminalUnderTest&) = delete;
  TerminalUnderTest& operator=(const TerminalUnderTest&) = delete;

  // Waits until text appears within one row of the screen.
  bool wait_for_text(std::string_view text, int timeout_ms = 3000);
  // Waits until row holds text (anywhere in the row).
  bool wait_for_row(int row, std::string_view text, int timeout_ms = 3000);
  // Waits until done() holds, reading output meanwhile.
  bool wait_until(const std::function<bool()>& done, int timeout_ms = 3000);
  // Waits until the program has written nothing for quiet_ms; false if it kept
  // writing for timeout_ms.
  bool wait_quiet(int quiet_ms = 200, int timeout_ms = 3000);

  // The row as UTF-8, trailing blanks dropped; rows count from 0 at the top.
  std::string row_text(int row);
  char32_t glyph(int row, int col);
  int fg(int row, int col);
  int bg(int row, int col);
  Cell cell(int row, int col);
  Cursor cursor();
  int rows() const { return size_.rows; }
  int cols() const { return size_.cols; }

  void send(std::string_view bytes);  // typed keys
  void press(Key key);
  // A left click at a screen cell, as the terminal reports it in the mode the
  // program has asked for; nothing reaches the program while it has asked for none.
  void click(int row, int col);
  void resize(TerminalSize size);  // the program gets SIGWINCH

  // Exit code, -signal number, or STILL_RUNNING after timeout_ms.
  int wait_exit(int timeout_ms = 3000);
  bool running();
  pid_t pid() const { return pid_; }
  // The terminal's modes as the program's side has them now.
  bool modes(termios& out) const { return tcgetattr(master_, &out) == 0; }
  void signal(int sig);
  void pump(int ms);  // reads output for ms

  // The screen as text with row numbers and the cursor, for failure messages.
  std::string screen_dump();
  // Every byte the program has written.
  const std::string& raw_output() const { return raw_; }

 private:
  bool read_once(int timeout_ms);  // false when nothing came
  void drain() { while (read_once(0)) {} }
  void write_all(std::string_view bytes);
  friend struct VtermCallbacks;

  TerminalSize size_;
  pid_t pid_ = -1;
  int master_ = -1;
  int status_ = 0;
  bool exited_ = false;
  bool eof_ = false;  // the program's side of the pty is closed
  bool cursor_visible_ = true;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string raw_;
};

// A program in the background, stdin from /dev/null, stdout read by the test,
// stderr shared with the test's.
class Process {
 public:
  explicit Process(std::vector<std::string> argv, Launch launch = {});
  ~Process();  // SIGTERM, then SIGKILL
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // One line of its stdout without the newline; empty after timeout_ms or at end.
  std::string read_line(int timeout_ms = 3000);
  int wait_exit(int timeout_ms = 3000);  // as TerminalUnderTest::wait_exit
  bool running();
  pid_t pid() const { return pid_; }
  void signal(int sig);

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int status_ = 0;
  bool exited_ = false;
  std::string buffered_;
};

// The TNC simulator (TNCSIM_BINARY) with extra options such as
// {"--record", file}; path() is its pty, ready to open.
class TncSim {
 public:
  explicit TncSim(std::vector<std::string> options = {});
  const std::string& path() const { return path_; }  // empty when it did not start
  Process& process() { return process_; }
  int stop();  // SIGTERM; its exit code

 private:
  static std::vector<std::string> command(std::vector<std::string> options);
  Process process_;
  std::string path_;
};
