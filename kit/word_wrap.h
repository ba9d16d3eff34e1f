// Where a line of console text breaks: at the blank before a word that would
// run past the terminal's last column, as a reader expects, not wherever the
// terminal's own wrap happens to fall. One column per byte (PC glyphs).
#pragma once
#include <string>
#include <string_view>

class WordWrap {
 public:
  // 0 columns: no breaks of its own (not a terminal).
  explicit WordWrap(int width = 0) : width_(width) {}
  void set_width(int width) { width_ = width; }
  // What of bytes can be written now, onto out; a word is held until it ends,
  // since the next print may carry its rest.
  void feed(std::string_view bytes, std::string& out);
  // The held word onto out, before the text is shown or the cursor moved.
  void finish(std::string& out);
  // The cursor was put at col (0-based), as by a cursor move or a clear;
  // finish comes first.
  void moved_to(int col);

 private:
  int width_;
  int col_ = 0;  // the cursor's column; width_ when the row is full
  std::string word_;
  bool in_word_ = false;  // the held bytes go on a word already partly written
};
