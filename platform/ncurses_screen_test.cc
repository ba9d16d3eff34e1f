#include "platform/ncurses_screen.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "kit/cp437.h"

namespace {

// The screens below are read as UTF-8; the test of another locale sets its own.
[[maybe_unused]] const int utf8_locale = setenv("LC_ALL", "C.UTF-8", 1);

// Terminal colour index of each PC colour as an xterm shows it.
constexpr int TERMINAL_INDEX[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// A pseudo-terminal whose far end is a libvterm screen.
class PtyTerminal {
 public:
  explicit PtyTerminal(int cols = 80, int rows = 25) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
    out = fdopen(dup(slave_), "w");
    in = fdopen(dup(slave_), "r");
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, [](const char*, size_t, void*) {}, nullptr);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<PtyTerminal*>(user)->cursor_visible = val->boolean;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);  // kept, not copied
    vterm_screen_reset(screen_, 1);
    reader_ = std::thread([this] { drain(); });
  }
  ~PtyTerminal() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (out) fclose(out);
    if (in) fclose(in);
    if (vt_) vterm_free(vt_);
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return out && in && vt_; }
  int slave() const { return slave_; }

  // Everything written so far has reached the libvterm screen. Returns the
  // number of bytes that arrived.
  size_t sync() {
    std::string marker = "\x1b_sync" + std::to_string(++syncs_) + "\x1b\\";
    [[maybe_unused]] ssize_t n = write(slave_, marker.data(), marker.size());
    std::unique_lock lock(mutex_);
    size_t at = std::string::npos;
    bool arrived = arrived_.wait_for(lock, std::chrono::seconds(10), [&] {
      at = pending_.find(marker);
      return at != std::string::npos;
    });
    if (!arrived) {
      ADD_FAILURE() << "terminal output did not arrive";
      return 0;
    }
    vterm_input_write(vt_, pending_.data(), at);
    last_output = pending_.substr(0, at);
    pending_.erase(0, at + marker.size());
    return at;
  }

  // signal false: resized while another process group had the terminal.
  void resize(int cols, int rows, bool signal = true) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);
    vterm_set_size(vt_, rows, cols);
    if (signal) raise(SIGWINCH);  // the pty is not our controlling terminal
  }

  VTermScreenCell cell(int col, int row) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
    return c;
  }
  char32_t glyph(int col, int row) const {
    char32_t ch = cell(col, row).chars[0];
    return ch ? ch : U' ';
  }
  std::u32string text(int col, int row, int n) const {
    std::u32string s;
    for (int i = 0; i < n; ++i) s += glyph(col + i, row);
    return s;
  }
  // Colour indices as seen, reverse video undone; -1 for the terminal's own.
  static int index(const VTermColor& c) { return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -1; }
  int fg(int col, int row) const {
    VTermScreenCell c = cell(col, row);
    return index(c.attrs.reverse ? c.bg : c.fg);
  }
  int bg(int col, int row) const {
    VTermScreenCell c = cell(col, row);
    return index(c.attrs.reverse ? c.fg : c.bg);
  }
  bool bold(int col, int row) const { return cell(col, row).attrs.bold; }
  VTermPos cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }

  FILE* out = nullptr;
  FILE* in = nullptr;
  bool cursor_visible = true;
  std::string last_output;  // what the last sync() brought

 private:
  void drain() {
    char buf[4096];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) continue;
      std::lock_guard lock(mutex_);
      pending_.append(buf, static_cast<size_t>(n));
      arrived_.notify_all();
    }
  }

  int master_ = -1, slave_ = -1;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::string pending_;
  int syncs_ = 0;
};

std::u32string glyphs(std::string_view bytes) {
  std::u32string s;
  for (char b : bytes) s += cp437_glyph(static_cast<uint8_t>(b));
  return s;
}

class NcursesScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(term.ok());
    screen = NcursesScreen::create(term.out, term.in, "xterm-256color");
    ASSERT_TRUE(screen);
  }
  // The full-screen background of dots the other windows lie on.
  WindowId open_dotted_background() {
    WindowId back = screen->define({0, 0, 79, 24}, Frame::NONE, 0x07);
    screen->open(back);
    for (int row = 0; row < 25; ++row) screen->put_at(back, 0, row, std::string(80, '.'));
    return back;
  }
  void show() {
    screen->flush();
    term.sync();
  }

  PtyTerminal term;
  std::unique_ptr<NcursesScreen> screen;
};

TEST_F(NcursesScreenTest, EveryAttributeGetsItsSixteenColours) {
  WindowId w = screen->define({10, 2, 25, 17}, Frame::NONE, 0x07);
  screen->open(w);
  for (int a = 0; a < 256; ++a) {
    screen->set_attr(w, static_cast<Attr>(a));
    screen->put_at(w, a & 15, a >> 4, "#");
  }
  show();
  for (int a = 0; a < 256; ++a) {
    int col = 10 + (a & 15), row = 2 + (a >> 4);
    EXPECT_EQ(term.fg(col, row), TERMINAL_INDEX[a & 15]) << "attr " << a;
    EXPECT_EQ(term.bg(col, row), TERMINAL_INDEX[a >> 4]) << "attr " << a;
    EXPECT_FALSE(term.bold(col, row)) << "attr " << a;
    EXPECT_EQ(term.glyph(col, row), U'#');
  }
  // The default frame colour: bright white on red.
  EXPECT_EQ(term.fg(10 + 0xF, 2 + 0x4), 15);
  EXPECT_EQ(term.bg(10 + 0xF, 2 + 0x4), 1);
}

TEST_F(NcursesScreenTest, EveryByteShowsItsGlyph) {
  WindowId w = screen->define({0, 0, 17, 17}, Frame::DOUBLE, 0x1E);
  screen->open(w);
  for (int row = 0; row < 16; ++row) {
    std::string line;
    for (int col = 0; col < 16; ++col) line += static_cast<char>(row * 16 + col);
    screen->put_at(w, 0, row, line);
  }
  show();
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(term.glyph(1 + (b & 15), 1 + (b >> 4)), cp437_glyph(static_cast<uint8_t>(b))) << "byte " << b;
  EXPECT_EQ(term.text(0, 0, 18), U"╔════════════════╗");
  EXPECT_EQ(term.text(0, 17, 18), U"╚════════════════╝");
  EXPECT_EQ(term.glyph(17, 9), U'║');
}

TEST_F(NcursesScreenTest, ControlBytesAreDrawnNotObeyed) {
  open_dotted_background();
  WindowId w = screen->define({10, 5, 59, 6}, Frame::NONE, 0x70);
  screen->open(w);
  std::string controls;
  for (int b = 0; b < 0x20; ++b) controls += static_cast<char>(b);
  controls += "\x1b[2J\x1b[H";
  screen->put(w, controls);
  show();
  ASSERT_EQ(controls.size(), 39u);
  EXPECT_EQ(term.text(10, 5, 39), glyphs(controls));
  EXPECT_EQ(term.text(49, 5, 11), std::u32string(11, U' '));
  for (int row = 0; row < 25; ++row) {
    if (row == 5 || row == 6) {
      EXPECT_EQ(term.text(0, row, 10), std::u32string(10, U'.'));
      EXPECT_EQ(term.text(60, row, 20), std::u32string(20, U'.'));
    } else {
      EXPECT_EQ(term.text(0, row, 80), std::u32string(80, U'.')) << "row " << row;
    }
  }
  EXPECT_EQ(term.cursor().row, 5);
  EXPECT_EQ(term.cursor().col, 10 + 39);
}

TEST_F(NcursesScreenTest, FrameTitleAndInsideLandInPlace) {
  WindowId w = screen->define({20, 7, 60, 11}, Frame::DOUBLE, 0x1F, 0x4F, "< Info >");
  screen->open(w);
  screen->put(w, "     SORRY, BUT I CAN'T OPEN           ");
  screen->put(w, "   THIS WINDOW");
  show();
  EXPECT_EQ(term.text(20, 7, 16), U"╔═══════════════");
  EXPECT_EQ(term.text(36, 7, 8), U"< Info >");
  EXPECT_EQ(term.glyph(60, 7), U'╗');
  EXPECT_EQ(term.text(21, 8, 39), U"     SORRY, BUT I CAN'T OPEN           ");
  EXPECT_EQ(term.text(21, 9, 14), U"   THIS WINDOW");
  EXPECT_EQ(term.fg(36, 7), 15);
  EXPECT_EQ(term.bg(36, 7), 1);
  EXPECT_EQ(term.fg(21, 8), 15);
  EXPECT_EQ(term.bg(21, 8), 4);
  EXPECT_EQ(term.cursor().row, 9);
  EXPECT_EQ(term.cursor().col, 35);
}

TEST_F(NcursesScreenTest, ClosingShowsWhatLayBeneath) {
  open_dotted_background();
  WindowId a = screen->define({5, 3, 30, 8}, Frame::NONE, 0x2E);
  screen->open(a);
  screen->put_at(a, 0, 0, "beneath");
  show();
  WindowId b = screen->define({0, 0, 40, 12}, Frame::DOUBLE, 0x4E, 0x4F, "over");
  screen->open(b);
  show();
  EXPECT_EQ(term.glyph(5, 3), U' ');
  screen->close(b);
  show();
  EXPECT_EQ(term.text(5, 3, 7), U"beneath");
  EXPECT_EQ(term.fg(5, 3), 11);
  EXPECT_EQ(term.bg(5, 3), 2);
  EXPECT_EQ(term.text(0, 0, 80), std::u32string(80, U'.'));
  EXPECT_EQ(term.text(31, 5, 10), std::u32string(10, U'.'));
  EXPECT_EQ(term.glyph(0, 12), U'.');
  // Bringing a window to the front uncovers it.
  WindowId c = screen->define({0, 3, 10, 3}, Frame::NONE, 0x07);
  screen->open(c);
  screen->to_front(a);
  show();
  EXPECT_EQ(term.text(5, 3, 7), U"beneath");
}

TEST_F(NcursesScreenTest, ScrollingStaysInsideTheWindow) {
  open_dotted_background();
  WindowId w = screen->define({0, 21, 79, 24}, Frame::NONE, 0x17);
  screen->open(w);
  for (int i = 0; i < 6; ++i) {
    screen->put(w, "line " + std::to_string(i));
    screen->cursor_down(w);
    screen->cursor_left(w, 80);
  }
  show();
  EXPECT_EQ(term.text(0, 21, 6), U"line 3");
  EXPECT_EQ(term.text(0, 23, 6), U"line 5");
  EXPECT_EQ(term.text(0, 24, 6), U"      ");
  EXPECT_EQ(term.text(0, 20, 80), std::u32string(80, U'.'));
  EXPECT_EQ(term.cursor().row, 24);
  EXPECT_EQ(term.cursor().col, 0);
}

TEST_F(NcursesScreenTest, RowsScrolledBetweenFramesMoveOnTheTerminalBeneathAWindowOnTop) {
  open_dotted_background();
  WindowId out = screen->define({0, 0, 79, 19}, Frame::NONE, 0x17);
  screen->open(out);
  WindowId top = screen->define({20, 7, 60, 11}, Frame::DOUBLE, 0x4F);
  screen->open(top);
  screen->put_centered(top, 1, "ON TOP");
  auto line = [](int i) {
    char s[16];
    snprintf(s, sizeof s, "row %03d", i);
    return std::u32string(s, s + 7);
  };
  // What row r of the output window shows once lines 0..last are in.
  auto want = [&](int last, int r) {
    int first = std::max(0, last - 18);
    int i = first + r;
    return i <= last ? line(i) : std::u32string(line(0).size(), U' ');
  };
  for (int i = 0; i < 70; ++i) {
    const std::u32string text = line(i);
    screen->put(out, std::string(text.begin(), text.end()));
    screen->cursor_down(out);
    screen->cursor_left(out, 80);
    if (i % 4 != 3 && i != 69) continue;  // one to four scrolls a frame
    show();
    for (int r = 0; r < 20; ++r) ASSERT_EQ(term.text(0, r, line(0).size()), want(i, r)) << i << " row " << r;
    ASSERT_EQ(term.text(37, 9, 6), U"ON TOP");
  }
  screen->close(top);
  show();
  for (int r = 0; r < 20; ++r) EXPECT_EQ(term.text(0, r, 7), want(69, r)) << r;
  EXPECT_EQ(term.text(20, 9, 40), std::u32string(40, U' '));
  EXPECT_EQ(term.text(0, 20, 80), std::u32string(80, U'.'));
}

TEST_F(NcursesScreenTest, CursorFollowsTheLastWindowAndItsShape) {
  WindowId typing = screen->define({0, 21, 79, 24}, Frame::NONE, 0x07);
  screen->open(typing);
  WindowId clock = screen->define({57, 20, 79, 20}, Frame::NONE, 0x70);
  screen->open(clock);
  screen->put(typing, "abc");
  screen->put_at(clock, 14, 0, "12:34:56");
  show();
  EXPECT_EQ(term.cursor().row, 21);
  EXPECT_EQ(term.cursor().col, 3);
  EXPECT_TRUE(term.cursor_visible);
  screen->set_cursor_shape(CursorShape::HIDDEN);
  show();
  EXPECT_FALSE(term.cursor_visible);
  screen->set_cursor_shape(CursorShape::UNDERLINE);
  show();
  EXPECT_TRUE(term.cursor_visible);
  screen->set_cursor_shape(CursorShape::BLOCK);
  screen->goto_xy(typing, 10, 2);
  show();
  // xterm's very visible cursor; libvterm reads only the first mode of it.
  EXPECT_NE(term.last_output.find("\x1b[?12;25h"), std::string::npos);
  EXPECT_EQ(term.cursor().row, 23);
  EXPECT_EQ(term.cursor().col, 10);
}

TEST_F(NcursesScreenTest, FlushSendsNothingWhenNothingChanged) {
  WindowId w = screen->define({0, 0, 9, 0}, Frame::NONE, 0x07);
  screen->open(w);
  screen->put(w, "x");
  show();
  screen->flush();
  EXPECT_EQ(term.sync(), 0u);
  screen->put_at(w, 5, 0, "y");
  screen->flush();
  EXPECT_GT(term.sync(), 0u);
  EXPECT_EQ(term.glyph(5, 0), U'y');
}

// Text at a trickle, a frame per byte: the terminal rests in the text's
// attribute, so a byte costs a byte, blanks included, and the colours of the
// text and of a window in another attribute stay right.
TEST_F(NcursesScreenTest, TextInTheRestingAttributeCostsAByteAFrame) {
  WindowId text = screen->define({0, 0, 79, 19}, Frame::NONE, 0x09);
  WindowId status = screen->define({0, 20, 79, 20}, Frame::NONE, 0x1E);
  screen->open(text);
  screen->open(status);
  screen->put_at(status, 0, 0, "status");
  screen->set_resting_attr(0x09);
  screen->put(text, "x");  // the cursor to the text window
  show();
  const std::string line = "one byte at a time, blanks too";
  size_t sent = 0;
  for (char c : line) {
    screen->put(text, std::string_view(&c, 1));
    screen->flush();
    sent += term.sync();
  }
  EXPECT_EQ(sent, line.size());
  EXPECT_EQ(term.text(1, 0, static_cast<int>(line.size())), glyphs(line));
  // Another attribute between the frames: the text's own comes back with it.
  screen->put_at(status, 7, 0, "!");
  screen->put(text, "y");
  show();
  for (int col : {0, 5, 1 + static_cast<int>(line.size())}) {
    EXPECT_EQ(term.fg(col, 0), TERMINAL_INDEX[9]) << col;
    EXPECT_EQ(term.bg(col, 0), TERMINAL_INDEX[0]) << col;
  }
  EXPECT_EQ(term.fg(7, 20), TERMINAL_INDEX[0xE]);
  EXPECT_EQ(term.bg(7, 20), TERMINAL_INDEX[1]);
  // Another resting attribute: what is on the terminal keeps its colours.
  screen->set_resting_attr(0x1E);
  show();
  EXPECT_EQ(term.fg(5, 0), TERMINAL_INDEX[9]);
  EXPECT_EQ(term.bg(5, 0), TERMINAL_INDEX[0]);
  EXPECT_EQ(term.fg(0, 20), TERMINAL_INDEX[0xE]);
  EXPECT_EQ(term.bg(0, 20), TERMINAL_INDEX[1]);
}

TEST_F(NcursesScreenTest, RedrawAllRepaintsWhatWasOverwritten) {
  open_dotted_background();
  show();
  const char junk[] = "\x1b[2J\x1b[1;1Hjunk";
  [[maybe_unused]] ssize_t n = write(term.slave(), junk, sizeof junk - 1);
  term.sync();
  ASSERT_EQ(term.text(0, 0, 4), U"junk");
  screen->redraw_all();
  term.sync();
  EXPECT_EQ(term.text(0, 0, 80), std::u32string(80, U'.'));
  EXPECT_EQ(term.text(0, 24, 80), std::u32string(80, U'.'));
}

TEST_F(NcursesScreenTest, LayoutStaysTopLeftThroughResizes) {
  WindowId back = open_dotted_background();
  WindowId top = screen->define({60, 20, 79, 24}, Frame::DOUBLE, 0x1F, 0x4F, "t");
  screen->open(top);
  screen->put(top, "corner");
  show();

  term.resize(100, 30);
  show();
  EXPECT_EQ(term.text(0, 0, 80), std::u32string(80, U'.'));
  EXPECT_EQ(term.text(80, 0, 20), std::u32string(20, U' '));
  EXPECT_EQ(term.text(0, 25, 80), std::u32string(80, U' '));
  EXPECT_EQ(term.text(61, 21, 6), U"corner");
  EXPECT_EQ(term.glyph(79, 24), U'╝');

  term.resize(70, 20);  // too small: the notice in place of a cut-off layout
  show();
  EXPECT_EQ(term.text(0, 0, 70), U"Pelmor needs a terminal of at least 80 x 25; this one is 70 x 20.     ");
  for (int row = 1; row < 20; ++row) EXPECT_EQ(term.text(0, row, 70), std::u32string(70, U' ')) << row;
  screen->put_at(back, 0, 0, "while small");
  show();
  EXPECT_EQ(term.text(0, 0, 6), U"Pelmor") << "drawn over the notice";

  term.resize(80, 25);
  show();
  EXPECT_EQ(term.text(0, 0, 11), U"while small");
  EXPECT_EQ(term.text(0, 24, 60), std::u32string(60, U'.'));
  EXPECT_EQ(term.text(61, 21, 6), U"corner");
  EXPECT_EQ(term.text(60, 20, 20), U"╔════════t═════════╗");
}

// Back from a child or a stop the size is looked at even with no SIGWINCH:
// drawn for the old size, the corner window would land on the last row.
TEST_F(NcursesScreenTest, RedrawAllFollowsASizeChangedWithoutASignal) {
  open_dotted_background();
  WindowId top = screen->define({60, 20, 79, 24}, Frame::DOUBLE, 0x1F, 0x4F, "t");
  screen->open(top);
  show();
  term.resize(70, 20, false);
  screen->redraw_all();
  term.sync();
  EXPECT_EQ(term.text(0, 0, 65), U"Pelmor needs a terminal of at least 80 x 25; this one is 70 x 20.");
  EXPECT_EQ(term.text(0, 19, 70), std::u32string(70, U' '));
  term.resize(80, 25, false);
  screen->redraw_all();
  term.sync();
  EXPECT_EQ(term.text(0, 0, 80), std::u32string(80, U'.'));
  EXPECT_EQ(term.glyph(79, 24), U'╝');
}

TEST_F(NcursesScreenTest, TakesRawModeAndGivesTheModesBack) {
  screen.reset();
  termios before{};
  ASSERT_EQ(tcgetattr(term.slave(), &before), 0);
  screen = NcursesScreen::create(term.out, term.in, "xterm-256color");
  ASSERT_TRUE(screen);
  termios during{};
  tcgetattr(term.slave(), &during);
  EXPECT_FALSE(during.c_lflag & ICANON);
  EXPECT_FALSE(during.c_lflag & ECHO);

  screen->suspend();
  termios suspended{};
  tcgetattr(term.slave(), &suspended);
  EXPECT_EQ(suspended.c_lflag, before.c_lflag);
  screen->redraw_all();
  tcgetattr(term.slave(), &during);
  EXPECT_FALSE(during.c_lflag & ICANON);

  screen.reset();
  termios after{};
  tcgetattr(term.slave(), &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  term.sync();
}

TEST_F(NcursesScreenTest, CrashReleaseGivesTheModesBack) {
  screen.reset();
  termios before{};
  ASSERT_EQ(tcgetattr(term.slave(), &before), 0);
  screen = NcursesScreen::create(term.out, term.in, "xterm-256color");
  ASSERT_TRUE(screen);
  NcursesScreen::release_after_crash();
  termios after{};
  tcgetattr(term.slave(), &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  term.sync();
}

TEST_F(NcursesScreenTest, MouseReportingOnlyWhileAskedForAndNeverInAShell) {
  const std::string on = "\x1b[?1000h\x1b[?1006h", off = "\x1b[?1006l\x1b[?1000l";
  EXPECT_TRUE(screen->mouse_present());
  open_dotted_background();
  show();
  screen->set_mouse_reporting(true);
  term.sync();
  EXPECT_EQ(term.last_output, on);
  screen->set_mouse_reporting(true);
  EXPECT_EQ(term.sync(), 0u);

  screen->suspend();  // a child program gets the mouse as the terminal had it
  term.sync();
  EXPECT_NE(term.last_output.find(off), std::string::npos);
  screen->redraw_all();
  term.sync();
  EXPECT_NE(term.last_output.find(on), std::string::npos);

  screen->set_mouse_reporting(false);
  term.sync();
  EXPECT_EQ(term.last_output, off);
  screen->set_mouse_reporting(true);
  screen.reset();
  term.sync();
  EXPECT_NE(term.last_output.find(off), std::string::npos);
}

// ALT keys come as ESC and the key: an xterm-like terminal is asked for that
// while the screen is ours, its own mode saved and given back at every
// hand-over (a child, a stop, the exit, a crash), never saved twice.
TEST(NcursesScreenMeta, XtermLikeTerminalsSendEscForMetaWhileTheScreenIsOurs) {
  const std::string on = "\x1b[?1036s\x1b[?1036h", back = "\x1b[?1036r";
  for (const char* type : {"xterm-256color", "vt100"}) {
    SCOPED_TRACE(type);
    const bool xterm = std::string_view(type).starts_with("xterm");
    PtyTerminal term;
    ASSERT_TRUE(term.ok());
    auto screen = NcursesScreen::create(term.out, term.in, type);
    ASSERT_TRUE(screen);
    term.sync();
    EXPECT_EQ(term.last_output.find(on) != std::string::npos, xterm) << term.last_output;
    screen->redraw_all();
    term.sync();
    EXPECT_EQ(term.last_output.find("1036"), std::string::npos) << "set again while set";
    screen->suspend();
    term.sync();
    EXPECT_EQ(term.last_output.find(back) != std::string::npos, xterm);
    screen->redraw_all();
    term.sync();
    EXPECT_EQ(term.last_output.find(on) != std::string::npos, xterm);
    NcursesScreen::release_after_crash();
    term.sync();
    EXPECT_EQ(term.last_output.find(back) != std::string::npos, xterm) << "crash";
    screen.reset();
    term.sync();
    EXPECT_EQ(term.last_output.find(back) != std::string::npos, xterm) << "exit";
    EXPECT_EQ(term.last_output.find(on), std::string::npos);
  }
}

TEST(NcursesScreenMouse, TerminalWithoutMouseGetsNoModes) {
  PtyTerminal term;
  ASSERT_TRUE(term.ok());
  auto screen = NcursesScreen::create(term.out, term.in, "vt100");
  ASSERT_TRUE(screen);
  EXPECT_FALSE(screen->mouse_present());
  term.sync();
  screen->set_mouse_reporting(true);
  EXPECT_EQ(term.sync(), 0u);
}

// A terminal that is not in UTF-8 may honour 8-bit C1 controls: 0x9B is CSI.
TEST(NcursesScreenLocale, WithoutUtf8OnlySevenBitBytesReachTheTerminal) {
  PtyTerminal term;
  ASSERT_TRUE(term.ok());
  setenv("LC_ALL", "C", 1);
  auto screen = NcursesScreen::create(term.out, term.in, "xterm-256color");
  setenv("LC_ALL", "C.UTF-8", 1);
  ASSERT_TRUE(screen);
  // Short of the last row: libvterm wraps a line-drawing glyph in the last cell.
  WindowId w = screen->define({0, 0, 79, 23}, Frame::DOUBLE, 0x07);
  screen->open(w);
  screen->put_at(w, 0, 0, "\xbe" "2J \x82t\x9b\x01\xb0\xb1|");
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  for (int row = 0; row < 4; ++row) screen->put_at(w, 0, 2 + row, every_byte.substr(row * 64, 64));
  screen->flush();
  term.sync();
  for (unsigned char c : term.last_output) ASSERT_LT(c, 0x80) << "in " << term.last_output.size() << " bytes";
  // Lines and shades from the terminal's line-drawing set, "?" for the rest.
  EXPECT_EQ(term.text(1, 1, 11), U"┘2J ?t??#▒|");
  EXPECT_EQ(term.text(0, 0, 3), U"┌──");
  EXPECT_EQ(term.glyph(0, 23), U'└');
  EXPECT_EQ(term.text(2, 4, 3), U"ABC");  // bytes 0x40 on, inside row 3
}

TEST(NcursesScreenCreate, UnknownTerminalTypeGivesNothing) {
  PtyTerminal term;
  ASSERT_TRUE(term.ok());
  EXPECT_EQ(NcursesScreen::create(term.out, term.in, "no-such-terminal-type"), nullptr);
  // The terminal is untouched and can still be taken.
  EXPECT_NE(NcursesScreen::create(term.out, term.in, "xterm-256color"), nullptr);
}

// The same picture on every terminal type the program is meant for.
class NcursesScreenTermTest : public ::testing::TestWithParam<const char*> {};

TEST_P(NcursesScreenTermTest, DrawsGlyphsFramesAndRestoresBeneath) {
  PtyTerminal term;
  ASSERT_TRUE(term.ok());
  auto screen = NcursesScreen::create(term.out, term.in, GetParam());
  ASSERT_TRUE(screen);
  WindowId back = screen->define({0, 0, 79, 24}, Frame::NONE, 0x00);
  screen->open(back);
  WindowId out = screen->define({0, 0, 79, 19}, Frame::NONE, 0x07);
  screen->open(out);
  screen->put(out, "cmd:\x01\x1b[2J\xdb\xb1");
  WindowId pop = screen->define({20, 7, 60, 11}, Frame::DOUBLE, 0x1E, 0x4F, "< T >");
  screen->open(pop);
  screen->put(pop, "popup");
  screen->flush();
  term.sync();
  EXPECT_EQ(term.text(0, 0, 11), U"cmd:☺←[2J█▒");
  EXPECT_EQ(term.text(20, 7, 41), U"╔═════════════════< T >═════════════════╗");
  EXPECT_EQ(term.text(20, 8, 7), U"║popup ");
  EXPECT_EQ(term.text(20, 11, 2), U"╚═");
  EXPECT_EQ(term.glyph(60, 11), U'╝');
  screen->close(pop);
  screen->flush();
  term.sync();
  EXPECT_EQ(term.text(20, 7, 41), std::u32string(41, U' '));
  EXPECT_EQ(term.text(0, 0, 11), U"cmd:☺←[2J█▒");
}

INSTANTIATE_TEST_SUITE_P(Terminals, NcursesScreenTermTest,
                         ::testing::Values("xterm-256color", "tmux-256color", "screen-256color", "linux", "xterm",
                                           "vt100"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// What a terminal shows: every cell's glyph and look, and the cursor.
struct Shown {
  std::vector<std::tuple<char32_t, int, int, bool>> cells;
  int cursor_row, cursor_col;
  bool cursor_visible;
  bool operator==(const Shown&) const = default;
};

Shown shown(const PtyTerminal& term, int cols, int rows) {
  Shown s{{}, term.cursor().row, term.cursor().col, term.cursor_visible};
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < cols; ++col) {
      // The right half of a wide character is drawn with its left one; curses
      // may leave the colours it had before in the terminal's record of it.
      if (term.glyph(col, row) == static_cast<char32_t>(-1)) {
        s.cells.emplace_back(term.glyph(col, row), 0, 0, false);
        continue;
      }
      s.cells.emplace_back(term.glyph(col, row), term.fg(col, row), term.bg(col, row), term.bold(col, row));
    }
  if (!s.cursor_visible) s.cursor_row = s.cursor_col = -1;  // where a hidden cursor rests is nobody's business
  return s;
}

// A session's worth of drawing: text streaming into an output window, a
// clock and typing beside it, colour changes, a pop-up over the text now and
// then, the cursor's shape changing. Returns what the terminal showed after
// every frame.
std::vector<Shown> play_session(bool direct, int cols, int rows, uint32_t seed, bool utf8 = false) {
  PtyTerminal term(cols, rows);
  EXPECT_TRUE(term.ok());
  auto screen = NcursesScreen::create(term.out, term.in, "xterm-256color");
  EXPECT_TRUE(screen);
  if (!screen) return {};
  screen->set_direct_frames(direct);
  WindowId back = screen->define({0, 0, 79, 24}, Frame::NONE, 0x07);
  screen->open(back);
  for (int row = 0; row < 25; ++row) screen->put_at(back, 0, row, std::string(80, '.'));
  WindowId out = screen->define({0, 0, 79, 19}, Frame::NONE, 0x0C);
  WindowId status = screen->define({0, 20, 79, 20}, Frame::NONE, 0x70);
  WindowId typing = screen->define({0, 21, 79, 24}, Frame::NONE, 0x1F);
  for (WindowId w : {out, status, typing}) screen->open(w);
  screen->set_resting_attr(0x0C);
  if (utf8) screen->set_charset(out, Charset::UTF8);
  WindowId popup = NO_WINDOW;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  std::vector<Shown> frames;
  for (int step = 0; step < 600; ++step) {
    switch (next(20)) {
      case 0: screen->put_at(status, 70, 0, std::to_string(step)); break;
      case 1: screen->put(typing, std::string(1 + next(5), static_cast<char>('a' + next(26)))); break;
      case 2: screen->set_attr(out, static_cast<Attr>(next(256))); break;
      case 3: screen->set_attr(out, 0x0C); break;
      case 4:
        if (popup == NO_WINDOW) {
          popup = screen->define({20, 7, 60, 11}, Frame::DOUBLE, 0x4F);
          screen->open(popup);
          screen->put_centered(popup, 1, "ON TOP");
        } else {
          screen->close(popup);
          popup = NO_WINDOW;
        }
        break;
      case 5: screen->set_cursor_shape(static_cast<CursorShape>(next(3))); break;
      case 6: screen->put(out, std::string(next(3), ' ') + "\x01\x1b[31m\xdb\xb0 "); break;
      case 10:
        // Characters, wide ones, marks, a C1 control and a sequence cut short.
        if (utf8) screen->put(out, std::string(next(3), 'x') + "\xC3\xB6\xE4\xB8\xAD" "e\xCC\x81\xC2\x9B\xE2\x82");
        break;
      case 7:
      case 8:
      case 9:
        for (uint32_t n = 1 + next(3); n > 0; --n) {
          screen->cursor_down(out);
          screen->cursor_left(out, 80);
        }
        break;
      default: {
        std::string text;
        for (uint32_t n = 1 + next(30); n > 0; --n) text += static_cast<char>(next(4) ? 'a' + next(26) : ' ');
        screen->put(out, text);
      }
    }
    if (next(3) == 0) continue;  // more in the same frame
    screen->flush();
    term.sync();
    frames.push_back(shown(term, cols, rows));
  }
  return frames;
}

// Frames drawn straight to the terminal show exactly what curses would
// have drawn, on a terminal of the layout's size and on a wider one, where
// the rows scrolled run on beyond the windows.
TEST(NcursesScreenDirect, DirectFramesShowWhatCursesWould) {
  for (uint32_t seed : {12345u, 12346u, 12347u})
    for (auto [cols, rows] : {std::pair{80, 25}, std::pair{100, 30}})
      for (bool utf8 : {false, true}) {
    std::vector<Shown> direct = play_session(true, cols, rows, seed, utf8);
    std::vector<Shown> curses = play_session(false, cols, rows, seed, utf8);
    ASSERT_EQ(direct.size(), curses.size());
    for (size_t i = 0; i < direct.size(); ++i) {
      if (direct[i] == curses[i]) continue;
      const Shown& d = direct[i];
      const Shown& c = curses[i];
      std::string where = "seed " + std::to_string(seed) + ", frame " + std::to_string(i) + " of " +
                          std::to_string(cols) + "x" + std::to_string(rows) + (utf8 ? " in UTF-8" : "");
      EXPECT_EQ(d.cursor_row, c.cursor_row) << where;
      EXPECT_EQ(d.cursor_col, c.cursor_col) << where;
      EXPECT_EQ(d.cursor_visible, c.cursor_visible) << where;
      for (size_t k = 0; k < d.cells.size(); ++k)
        if (d.cells[k] != c.cells[k]) {
          ADD_FAILURE() << where << ": first difference at row " << k / cols << " col " << k % cols << ": direct U+"
                        << std::hex << static_cast<unsigned>(std::get<0>(d.cells[k])) << " fg " << std::get<1>(d.cells[k])
                        << " bg " << std::get<2>(d.cells[k]) << ", curses U+" << static_cast<unsigned>(std::get<0>(c.cells[k]))
                        << " fg " << std::get<1>(c.cells[k]) << " bg " << std::get<2>(c.cells[k]) << std::dec;
          break;
        }
      return;
    }
  }
}

// Lines received a frame each, the cursor behind them: a line and its
// scroll cost less than twice its bytes, on a terminal wider than the windows too.
TEST(NcursesScreenDirect, ALineAndItsScrollCostLessThanTwiceTheLine) {
  for (int cols : {80, 132}) {
    PtyTerminal term(cols, 25);
    ASSERT_TRUE(term.ok());
    auto screen = NcursesScreen::create(term.out, term.in, "xterm-256color");
    ASSERT_TRUE(screen);
    WindowId out = screen->define({0, 0, 79, 19}, Frame::NONE, 0x0C);
    WindowId status = screen->define({0, 20, 79, 20}, Frame::NONE, 0x70);
    screen->open(out);
    screen->open(status);
    screen->set_resting_attr(0x0C);
    screen->put_at(status, 0, 0, "status");
    screen->put(out, "x");
    screen->flush();
    term.sync();
    size_t received = 0, sent = 0;
    std::string line;
    for (int i = 0; i < 100; ++i) {
      line = "LATENCY PROBE " + std::to_string(100000 + i) + " after a quiet spell";
      screen->cursor_down(out);
      screen->cursor_left(out, 80);
      screen->put(out, line);
      screen->flush();
      received += line.size() + 2;
      sent += term.sync();
    }
    EXPECT_LT(sent, 2 * received) << cols;
    EXPECT_EQ(term.text(0, 19, static_cast<int>(line.size())), glyphs(line)) << cols;
    EXPECT_EQ(term.text(0, 18, 20), glyphs("LATENCY PROBE 100098")) << cols;
    EXPECT_EQ(term.cursor().row, 19);
    EXPECT_EQ(term.cursor().col, static_cast<int>(line.size()));
    EXPECT_EQ(term.fg(0, 19), TERMINAL_INDEX[0xC]);
  }
}

// Eight colours: bright foregrounds turn bold, bright backgrounds lose their
// brightness, and light grey on black is still explicit.
TEST(NcursesScreenEightColours, BrightByBoldOnTheBaseColour) {
  PtyTerminal term;
  ASSERT_TRUE(term.ok());
  for (const char* type : {"xterm", "linux"}) {
    auto screen = NcursesScreen::create(term.out, term.in, type);
    ASSERT_TRUE(screen);
    WindowId w = screen->define({10, 2, 25, 17}, Frame::NONE, 0x07);
    screen->open(w);
    for (int a = 0; a < 256; ++a) {
      screen->set_attr(w, static_cast<Attr>(a));
      screen->put_at(w, a & 15, a >> 4, "#");
    }
    screen->flush();
    term.sync();
    for (int a = 0; a < 256; ++a) {
      int col = 10 + (a & 15), row = 2 + (a >> 4);
      EXPECT_EQ(term.fg(col, row), TERMINAL_INDEX[a & 7]) << type << " attr " << a;
      EXPECT_EQ(term.bg(col, row), TERMINAL_INDEX[(a >> 4) & 7]) << type << " attr " << a;
      EXPECT_EQ(term.bold(col, row), (a & 8) != 0) << type << " attr " << a;
    }
  }
}

}  // namespace
