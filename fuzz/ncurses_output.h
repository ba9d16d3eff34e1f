// The real ncurses output for received bytes, shared by the UTF-8 and the 8-bit
// targets: any bytes written into a window of the live screen, and what curses
// writes for them read back. Beyond surviving it: no control character but the
// ones curses moves and draws with (ESC, BS, CR, LF, SO, SI), every ESC the start
// of a whole sequence, and the text in the terminal's own character set (valid
// UTF-8 without C1 code points, or plain 7-bit).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/ncurses_screen.h"

namespace {
std::unique_ptr<NcursesScreen> live_screen;
int out_fd = -1;
WindowId background = NO_WINDOW;
bool want_utf8 = true;

std::string take_output() {
  std::string out;
  off_t end = lseek(out_fd, 0, SEEK_CUR);
  out.resize(static_cast<size_t>(end));
  if (end > 0 && pread(out_fd, out.data(), out.size(), 0) != end) __builtin_trap();
  lseek(out_fd, 0, SEEK_SET);
  if (ftruncate(out_fd, 0) != 0) __builtin_trap();
  return out;
}

void start(bool utf8) {
  want_utf8 = utf8;
  setenv("LC_ALL", utf8 ? "C.UTF-8" : "C", 1);
  out_fd = memfd_create("curses", 0);
  FILE* out = fdopen(out_fd, "w");
  FILE* in = fopen("/dev/null", "r");
  if (!out || !in) __builtin_trap();
  live_screen = NcursesScreen::create(out, in, "xterm-256color");
  if (!live_screen) __builtin_trap();
  background = live_screen->define({0, 0, 79, 24}, Frame::NONE, 0x07);
  live_screen->open(background);
  live_screen->flush();
  take_output();
}

// Length of the escape sequence at s[i] (ESC included), 0 when it is not whole.
size_t sequence_length(const std::string& s, size_t i) {
  size_t j = i + 1;
  if (j >= s.size()) return 0;
  unsigned char c = s[j];
  if (c == '[') {
    for (++j; j < s.size(); ++j) {
      unsigned char p = s[j];
      if (p >= 0x40 && p <= 0x7E) return j - i + 1;    // final byte
      if (p < 0x20 || p > 0x3F) return 0;              // parameters and intermediates only
    }
    return 0;
  }
  if (c == ']') return 0;  // curses sends no string commands for text
  // Intermediates, then one final byte.
  while (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x20 && static_cast<unsigned char>(s[j]) <= 0x2F) ++j;
  if (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x30 && static_cast<unsigned char>(s[j]) <= 0x7E)
    return j - i + 1;
  return 0;
}

// Length of the UTF-8 sequence at s[i], 0 when malformed or a C1 code point.
size_t utf8_length(const std::string& s, size_t i) {
  unsigned char b = s[i];
  size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  char32_t cp = b & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < n; ++k) {
    unsigned char c = s[i + k];
    if ((c & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (c & 0x3F);
  }
  if (cp < 0xA0 || (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return n;
}

void check(const std::string& out) {
  for (size_t i = 0; i < out.size();) {
    unsigned char b = out[i];
    size_t n = 1;
    if (b == 0x1B) {
      n = sequence_length(out, i);
    } else if (b < 0x20) {
      n = (b == '\b' || b == '\r' || b == '\n' || b == 0x0E || b == 0x0F) ? 1 : 0;
    } else if (b == 0x7F) {
      n = 0;
    } else if (b >= 0x80) {
      n = want_utf8 ? utf8_length(out, i) : 0;
    }
    if (n == 0) {
      fprintf(stderr, "unsafe output at %zu of %zu: byte %02X\n", i, out.size(), b);
      __builtin_trap();
    }
    i += n;
  }
}

int one_input(const uint8_t* data, size_t size) {
  // The first byte chooses the window's colours, the rest is what the TNC sent.
  Attr attr = size > 0 ? data[0] : 0x07;
  std::string bytes(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);
  WindowId w = live_screen->define({0, 0, 79, 19}, Frame::NONE, attr);
  WindowId popup = live_screen->define({20, 7, 60, 11}, Frame::DOUBLE, attr ^ 0x70, DEFAULT_FRAME_ATTR, bytes.substr(0, 20));
  live_screen->open(w);
  live_screen->put(w, bytes);
  live_screen->open(popup);
  live_screen->put_centered(popup, 1, bytes.substr(0, 60));
  live_screen->flush();
  // What lay beneath comes back with the next input's picture.
  live_screen->close(popup);
  live_screen->close(w);
  check(take_output());
  return 0;
}
}  // namespace
