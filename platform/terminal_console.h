// The console outside window mode, on a descriptor (normally 1): PC glyphs sent
// as UTF-8, or on a terminal that is not in UTF-8 as plain 7-bit stand-ins;
// lines broken at blanks to the terminal's width; buffered until flush().
#pragma once
#include <string>

#include "kit/console.h"
#include "kit/word_wrap.h"

class TerminalConsole : public Console {
 public:
  explicit TerminalConsole(int fd = 1, bool utf8 = true) : fd_(fd), utf8_(utf8) {}
  ~TerminalConsole() override;  // flushes
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void print(std::string_view bytes) override;
  void clear() override;
  void goto_xy(int col, int row) override;
  void flush() override;

 private:
  static constexpr size_t FLUSH_AT = 4096;
  void flush_if_full();
  // Bytes already broken into rows, as glyphs into the buffer.
  void append(std::string_view bytes);
  // The word held back for the wrap, into the buffer.
  void end_word();

  int fd_;
  bool utf8_;
  std::string buffer_;
  WordWrap wrap_;
};
