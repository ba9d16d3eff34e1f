#include "kit/window_model.h"

#include <algorithm>

namespace {
constexpr uint8_t FRAME_HORIZONTAL = 0xCD;
constexpr uint8_t FRAME_VERTICAL = 0xBA;
constexpr uint8_t FRAME_TOP_LEFT = 0xC9;
constexpr uint8_t FRAME_TOP_RIGHT = 0xBB;
constexpr uint8_t FRAME_BOTTOM_LEFT = 0xC8;
constexpr uint8_t FRAME_BOTTOM_RIGHT = 0xBC;
}  // namespace

bool WindowModel::fits(Rect r, Frame frame, int cols, int rows) {
  if (r.left < 0 || r.top < 0 || r.right >= cols || r.bottom >= rows) return false;
  int min_size = frame == Frame::DOUBLE ? 3 : 1;  // a frame needs one inside cell
  return r.right - r.left + 1 >= min_size && r.bottom - r.top + 1 >= min_size;
}

WindowModel::WindowModel(Rect r, Frame frame, Attr attr, Attr frame_attr, std::string_view title)
    : rect_(r), inset_(frame == Frame::DOUBLE ? 1 : 0), attr_(attr),
      cells_(static_cast<size_t>(width() * height()), Cell{' ', attr}),
      blank_(static_cast<size_t>(cols()), Cell{' ', attr}), blank_attr_(attr) {
  damage_all();
  if (!inset_) return;
  int w = width(), h = height();
  auto set = [&](int x, int y, uint8_t b) { cells_[y * w + x] = Cell{b, frame_attr}; };
  for (int x = 1; x < w - 1; ++x) {
    set(x, 0, FRAME_HORIZONTAL);
    set(x, h - 1, FRAME_HORIZONTAL);
  }
  for (int y = 1; y < h - 1; ++y) {
    set(0, y, FRAME_VERTICAL);
    set(w - 1, y, FRAME_VERTICAL);
  }
  set(0, 0, FRAME_TOP_LEFT);
  set(w - 1, 0, FRAME_TOP_RIGHT);
  set(0, h - 1, FRAME_BOTTOM_LEFT);
  set(w - 1, h - 1, FRAME_BOTTOM_RIGHT);
  if (title.size() > static_cast<size_t>(cols())) title = title.substr(0, cols());
  int start = 1 + (cols() - static_cast<int>(title.size())) / 2;
  for (size_t i = 0; i < title.size(); ++i) set(start + static_cast<int>(i), 0, static_cast<uint8_t>(title[i]));
}

void WindowModel::touch(int col0, int row0, int col1, int row1) {
  damage_.left = std::min(damage_.left, col0 + inset_);
  damage_.top = std::min(damage_.top, row0 + inset_);
  damage_.right = std::max(damage_.right, col1 + inset_);
  damage_.bottom = std::max(damage_.bottom, row1 + inset_);
}

WindowModel::Damage WindowModel::take_damage() {
  Damage d = damage_;
  d.scrolled = scrolled_;
  damage_ = Damage{width(), height(), -1, -1};
  scrolled_ = 0;
  return d;
}

void WindowModel::damage_all() {
  damage_ = Damage{0, 0, width() - 1, height() - 1};
  scrolled_ = 0;
}

void WindowModel::blank_row(int row) {
  if (blank_attr_ != attr_) {
    std::fill(blank_.begin(), blank_.end(), Cell{' ', attr_});
    blank_attr_ = attr_;
  }
  std::copy(blank_.begin(), blank_.end(), &inside(0, row));
}

void WindowModel::settle() {
  if (decoder_.held() == 0) return;
  // Clipped, not wrapped: the move that follows decides where the cursor goes.
  decoder_.flush([this](const Glyph& g) {
    if (col_ < cols()) col_ = place(col_, row_, g, false);
  });
  col_ = std::min(col_, cols() - 1);
}

void WindowModel::clear() {
  decoder_.reset();
  for (int r = 0; r < rows(); ++r) blank_row(r);
  touch(0, 0, cols() - 1, rows() - 1);
  col_ = row_ = 0;
}

void WindowModel::clear_eol() {
  for (int c = col_; c < cols(); ++c) inside(c, row_) = Cell{' ', attr_};
  touch(col_, row_, cols() - 1, row_);
}

void WindowModel::put_at(int col, int row, std::string_view bytes) {
  if (row < 0 || row >= rows()) return;
  if (charset_ != Charset::CP437) {
    Utf8Decoder decoder;
    auto one = [&](const Glyph& g) {
      if (col < 0)
        ++col;
      else if (col < cols())
        col = place(col, row, g, false);
    };
    for (char c : bytes) {
      const uint8_t b = static_cast<uint8_t>(c);
      if (charset_ == Charset::LATIN1)
        one(latin1_glyph(b));
      else
        decoder.feed(b, one);
    }
    decoder.flush(one);
    return;
  }
  int first = -1, last = -1;
  for (size_t i = 0; i < bytes.size(); ++i) {
    int c = col + static_cast<int>(i);
    if (c >= cols()) break;
    if (c < 0) continue;
    inside(c, row) = Cell{static_cast<uint8_t>(bytes[i]), attr_};
    if (first < 0) first = c;
    last = c;
  }
  if (first >= 0) touch(first, row, last, row);
}

void WindowModel::put_centered(int row, std::string_view bytes) {
  int len = static_cast<int>(bytes.size());
  put_at(len >= cols() ? 0 : (cols() - len) / 2, row, bytes);
}

void WindowModel::put(std::string_view bytes) {
  if (charset_ == Charset::CP437) return put_bytes(bytes);
  auto one = [this](const Glyph& g) { col_ = place(col_, row_, g, true); };
  while (!bytes.empty()) {
    // A run of ASCII outside a sequence is its PC glyphs, as in CP437.
    if (decoder_.held() == 0) {
      const size_t n = ascii_prefix(bytes);
      if (n > 0) {
        put_bytes(bytes.substr(0, n));
        bytes.remove_prefix(n);
        continue;
      }
    }
    const uint8_t b = static_cast<uint8_t>(bytes[0]);
    bytes.remove_prefix(1);
    if (charset_ == Charset::LATIN1)
      one(latin1_glyph(b));
    else
      decoder_.feed(b, one);
  }
}

void WindowModel::put_bytes(std::string_view bytes) {
  // A row's worth at a time: its cells lie side by side.
  while (!bytes.empty()) {
    int n = static_cast<int>(std::min<size_t>(bytes.size(), static_cast<size_t>(cols() - col_)));
    if (charset_ != Charset::CP437) unsplit(col_, col_ + n - 1, row_);
    // In locals: a store to a cell could otherwise be taken to change them.
    Cell* at = &inside(col_, row_);
    const char* from = bytes.data();
    const Attr attr = attr_;
    for (int i = 0; i < n; ++i) at[i] = Cell{static_cast<uint8_t>(from[i]), attr};
    touch(col_, row_, col_ + n - 1, row_);
    bytes.remove_prefix(static_cast<size_t>(n));
    advance(n);
  }
}

void WindowModel::advance(int n) {
  col_ += n;
  if (col_ < cols()) return;
  col_ = 0;
  if (row_ + 1 < rows())
    ++row_;
  else
    scroll_up();
}

void WindowModel::unsplit(int col0, int col1, int row) {
  if (col0 > 0 && inside(col0, row).kind == CELL_WIDE_TAIL) {
    inside(col0 - 1, row) = Cell{' ', inside(col0 - 1, row).attr};
    touch(col0 - 1, row, col0 - 1, row);
  }
  if (col1 + 1 < cols() && inside(col1 + 1, row).kind == CELL_WIDE_TAIL) {
    inside(col1 + 1, row) = Cell{' ', inside(col1 + 1, row).attr};
    touch(col1 + 1, row, col1 + 1, row);
  }
}

int WindowModel::place(int col, int row, const Glyph& g, bool wrap) {
  const int width = g.is_text ? char_columns(g.code) : 1;
  if (width == 0) {
    // A mark goes on the glyph before it; at the start of a row, on a blank.
    if (col > 0) {
      int at = col - 1;
      if (at > 0 && inside(at, row).kind == CELL_WIDE_TAIL) --at;
      Cell& base = inside(at, row);
      if (base.mark == 0) base.mark = g.code;
      touch(at, row, std::min(at + 1, cols() - 1), row);
      return col;
    }
    Cell blank{' ', attr_};
    blank.mark = g.code;
    unsplit(col, col, row);
    inside(col, row) = blank;
    touch(col, row, col, row);
    if (wrap) advance(1);
    return wrap ? col_ : col + 1;
  }
  if (width == 2 && col + 1 >= cols()) {
    // No room for both halves: the row ends blank, and it goes in the next.
    if (!wrap) return cols();
    unsplit(col, col, row);
    inside(col, row) = Cell{' ', attr_};
    touch(col, row, col, row);
    advance(1);
    return place(col_, row_, g, true);
  }
  unsplit(col, col + width - 1, row);
  Cell cell{g.is_text ? static_cast<uint8_t>('?') : g.byte, attr_};
  if (g.is_text) {
    cell.kind = CELL_TEXT;
    cell.code = g.code;
  }
  inside(col, row) = cell;
  if (width == 2) {
    Cell tail{' ', attr_};
    tail.kind = CELL_WIDE_TAIL;
    inside(col + 1, row) = tail;
  }
  touch(col, row, col + width - 1, row);
  if (!wrap) return col + width;
  advance(width);
  return col_;
}

void WindowModel::goto_xy(int col, int row) {
  settle();
  col_ = std::clamp(col, 0, cols() - 1);
  row_ = std::clamp(row, 0, rows() - 1);
}

void WindowModel::cursor_left(int n) {
  settle();
  col_ = std::max(0, col_ - std::max(0, n));
}

void WindowModel::cursor_up() {
  settle();
  if (row_ > 0)
    --row_;
  else
    scroll_down();
}

void WindowModel::cursor_down() {
  settle();
  if (row_ + 1 < rows())
    ++row_;
  else
    scroll_up();
}

// Received text scrolls the output window once a line: the old top row
// becomes the new bottom one, and nothing else moves.
void WindowModel::scroll_up() {
  top_ = top_ + 1 == rows() ? 0 : top_ + 1;
  blank_row(rows() - 1);
  // Without a frame the screen can move the rows itself: what changed moves
  // up with them, and only the new bottom row is new.
  bool whole = damage_.left == 0 && damage_.right == width() - 1 && damage_.top == 0 &&
               damage_.bottom == height() - 1;
  if (inset_ == 0 && !whole && scrolled_ + 1 < rows()) {
    ++scrolled_;
    if (damage_.left <= damage_.right) {
      damage_.top = std::max(0, damage_.top - 1);
      if (--damage_.bottom < damage_.top) damage_ = Damage{width(), height(), -1, -1};
    }
    touch(0, rows() - 1, cols() - 1, rows() - 1);
    return;
  }
  damage_all();
}

void WindowModel::scroll_down() {
  top_ = top_ == 0 ? rows() - 1 : top_ - 1;
  blank_row(0);
  damage_all();
}

void WindowModel::copy_from(const WindowModel& other) {
  const int cols_both = std::min(cols(), other.cols()), rows_both = std::min(rows(), other.rows());
  for (int r = 0; r < rows_both; ++r)
    for (int c = 0; c < cols_both; ++c)
      inside(c, r) = other.cells_[other.stored_row(r) * other.width() + c + other.inset_];
  goto_xy(other.col_, other.row_);
  damage_all();
}
