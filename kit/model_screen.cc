#include "kit/model_screen.h"

#include <algorithm>

namespace {
void remove(std::vector<WindowId>& v, WindowId w) { v.erase(std::remove(v.begin(), v.end(), w), v.end()); }
}  // namespace

const WindowModel* ModelScreen::model(WindowId w) const {
  if (w < 0 || w >= MAX_WINDOWS || !windows_[w]) return nullptr;
  return &*windows_[w];
}

WindowModel* ModelScreen::model(WindowId w) {
  return const_cast<WindowModel*>(static_cast<const ModelScreen*>(this)->model(w));
}

WindowId ModelScreen::define(Rect r, Frame frame, Attr attr, Attr frame_attr, std::string_view title) {
  if (!WindowModel::fits(r, frame, screen_cols(), screen_rows())) return NO_WINDOW;
  for (WindowId w = 0; w < MAX_WINDOWS; ++w) {
    if (windows_[w]) continue;
    windows_[w].emplace(r, frame, attr, frame_attr, title);
    return w;
  }
  return NO_WINDOW;
}

bool ModelScreen::is_open(WindowId w) const {
  return std::find(stack_.begin(), stack_.end(), w) != stack_.end();
}

void ModelScreen::open(WindowId w) {
  if (!model(w)) return;
  remove(stack_, w);
  stack_.push_back(w);
  changed_ = true;
  shown_on_top(w);
}

void ModelScreen::to_front(WindowId w) {
  if (is_open(w)) open(w);
}

void ModelScreen::close(WindowId w) {
  if (!model(w)) return;
  closing(w);
  remove(stack_, w);
  remove(recent_, w);
  windows_[w].reset();
  changed_ = true;
}

WindowId ModelScreen::cursor_window() const {
  for (auto it = recent_.rbegin(); it != recent_.rend(); ++it)
    if (is_open(*it)) return *it;
  return NO_WINDOW;
}

void ModelScreen::took_cursor(WindowId w) {
  if (recent_.empty() || recent_.back() != w) {
    remove(recent_, w);
    recent_.push_back(w);
  }
  changed_ = true;
}

void ModelScreen::set_attr(WindowId w, Attr a) {
  if (auto* m = model(w)) m->set_attr(a);
}

void ModelScreen::set_charset(WindowId w, Charset c) {
  if (auto* m = model(w)) m->set_charset(c);
}

Attr ModelScreen::attr(WindowId w) const {
  auto* m = model(w);
  return m ? m->attr() : 0;
}

Rect ModelScreen::inside(WindowId w) const {
  auto* m = model(w);
  if (!m) return {0, 0, -1, -1};
  const Rect& r = m->rect();
  return {r.left + m->inset(), r.top + m->inset(), r.right - m->inset(), r.bottom - m->inset()};
}

int ModelScreen::cols(WindowId w) const {
  auto* m = model(w);
  return m ? m->cols() : 0;
}

int ModelScreen::rows(WindowId w) const {
  auto* m = model(w);
  return m ? m->rows() : 0;
}

int ModelScreen::cursor_col(WindowId w) const {
  auto* m = model(w);
  return m ? m->cursor_col() : 0;
}

int ModelScreen::cursor_row(WindowId w) const {
  auto* m = model(w);
  return m ? m->cursor_row() : 0;
}

void ModelScreen::clear(WindowId w) {
  if (auto* m = model(w)) {
    m->clear();
    took_cursor(w);
  }
}

void ModelScreen::clear_eol(WindowId w) {
  if (auto* m = model(w)) {
    m->clear_eol();
    changed_ = true;
  }
}

void ModelScreen::put_at(WindowId w, int col, int row, std::string_view bytes) {
  if (auto* m = model(w)) {
    m->put_at(col, row, bytes);
    changed_ = true;
  }
}

void ModelScreen::put_centered(WindowId w, int row, std::string_view bytes) {
  if (auto* m = model(w)) {
    m->put_centered(row, bytes);
    changed_ = true;
  }
}

void ModelScreen::put(WindowId w, std::string_view bytes) {
  if (auto* m = model(w)) {
    m->put(bytes);
    took_cursor(w);
  }
}

void ModelScreen::goto_xy(WindowId w, int col, int row) {
  if (auto* m = model(w)) {
    m->goto_xy(col, row);
    took_cursor(w);
  }
}

void ModelScreen::cursor_left(WindowId w, int n) {
  if (auto* m = model(w)) {
    m->cursor_left(n);
    took_cursor(w);
  }
}

void ModelScreen::cursor_up(WindowId w) {
  if (auto* m = model(w)) {
    m->cursor_up();
    took_cursor(w);
  }
}

void ModelScreen::cursor_down(WindowId w) {
  if (auto* m = model(w)) {
    m->cursor_down();
    took_cursor(w);
  }
}

void ModelScreen::set_cursor_shape(CursorShape s) {
  shape_ = s;
  changed_ = true;
}

bool ModelScreen::place(WindowId w, Rect r) {
  WindowModel* m = model(w);
  if (!m || m->inset() != 0 || !WindowModel::fits(r, Frame::NONE, screen_cols(), screen_rows())) return false;
  WindowModel moved(r, Frame::NONE, m->attr(), m->attr(), std::string_view{});
  moved.copy_from(*m);
  moved.set_charset(m->charset());
  windows_[w].emplace(std::move(moved));
  changed_ = true;
  placed(w);
  return true;
}
