#include "kit/word_wrap.h"

void WordWrap::feed(std::string_view bytes, std::string& out) {
  for (char c : bytes) {
    if (c == ' ') {
      finish(out);
      // A blank that would start the next row is the break itself.
      if (width_ > 0 && col_ >= width_) {
        out += '\n';
        col_ = 0;
      } else {
        out += c;
        ++col_;
      }
    } else if (c == '\n' || c == '\r') {
      finish(out);
      out += c;
      col_ = 0;
    } else if (c == '\b') {
      finish(out);
      out += c;
      if (col_ > 0) --col_;
    } else {
      word_ += c;
      // Without a width nothing waits; a word wider than a row breaks anyway,
      // and is not held in whole however long it grows.
      if (width_ <= 0 || static_cast<int>(word_.size()) > width_) {
        finish(out);
        in_word_ = true;
      }
    }
  }
}

void WordWrap::finish(std::string& out) {
  if (word_.empty()) {
    in_word_ = false;
    return;
  }
  const int length = static_cast<int>(word_.size());
  if (width_ > 0 && col_ > 0 && !in_word_ && col_ + length > width_) {
    out += '\n';
    col_ = 0;
  }
  out += word_;
  col_ += length;
  // A word wider than a row is the terminal's to wrap; it leaves the cursor
  // where the terminal does, a full row standing as full.
  if (width_ > 0 && col_ > width_) col_ = (col_ - 1) % width_ + 1;
  word_.clear();
  in_word_ = false;
}

void WordWrap::moved_to(int col) { col_ = col; }
