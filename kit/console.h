// The plain text screen outside window mode: output at the cursor in PC glyphs.
#pragma once
#include <string_view>

class Console {
 public:
  virtual ~Console() = default;
  // Every byte drawn as its PC glyph, except line feed (line end), carriage return
  // and backspace, which move the cursor as on a DOS console.
  virtual void print(std::string_view bytes) = 0;
  virtual void clear() = 0;
  virtual void goto_xy(int col, int row) = 0;  // 1-based, as DOS's gotoxy
  virtual void flush() = 0;
};
