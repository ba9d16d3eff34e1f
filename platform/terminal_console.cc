#include "platform/terminal_console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "kit/cp437.h"

TerminalConsole::~TerminalConsole() { flush(); }

void TerminalConsole::print(std::string_view bytes) {
  // Asked each time: the window may change size before the screen is taken.
  winsize ws{};
  wrap_.set_width(ioctl(fd_, TIOCGWINSZ, &ws) == 0 ? ws.ws_col : 0);
  std::string text;
  wrap_.feed(bytes, text);
  append(text);
  flush_if_full();
}

void TerminalConsole::append(std::string_view bytes) {
  for (char c : bytes) {
    // The terminal moves the cursor for these as a DOS console does.
    if (c == '\n' || c == '\r' || c == '\b') buffer_ += c;
    else if (utf8_) append_glyph_utf8(buffer_, static_cast<uint8_t>(c));
    else buffer_ += cp437_ascii(static_cast<uint8_t>(c));
  }
}

void TerminalConsole::clear() {
  end_word();
  wrap_.moved_to(0);
  buffer_ += "\x1b[H\x1b[2J";
}

void TerminalConsole::goto_xy(int col, int row) {
  end_word();
  wrap_.moved_to(col - 1);
  char seq[32];
  snprintf(seq, sizeof seq, "\x1b[%d;%dH", row, col);
  buffer_ += seq;
}

void TerminalConsole::end_word() {
  std::string text;
  wrap_.finish(text);
  append(text);
}

void TerminalConsole::flush() {
  end_word();
  size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // nobody to show it to: drop it
    done += static_cast<size_t>(n);
  }
  buffer_.clear();
}

void TerminalConsole::flush_if_full() {
  if (buffer_.size() >= FLUSH_AT) flush();
}
