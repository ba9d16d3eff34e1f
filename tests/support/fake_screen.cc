#include "tests/support/fake_screen.h"

#include "kit/cp437.h"

const Cell* FakeScreen::cell_at(int col, int row) const {
  for (auto it = stack().rbegin(); it != stack().rend(); ++it) {
    const WindowModel* m = model(*it);
    const Rect& r = m->rect();
    if (col >= r.left && col <= r.right && row >= r.top && row <= r.bottom)
      return &m->cell(col - r.left, row - r.top);
  }
  return nullptr;
}

uint8_t FakeScreen::byte_at(int col, int row) const {
  const Cell* c = cell_at(col, row);
  return c ? c->byte : ' ';
}

char32_t FakeScreen::glyph_at(int col, int row) const {
  const Cell* c = cell_at(col, row);
  if (!c) return U' ';
  if (c->kind == CELL_TEXT) return c->code;
  if (c->kind == CELL_WIDE_TAIL) return 0;
  return cp437_glyph(c->byte);
}

char32_t FakeScreen::mark_at(int col, int row) const {
  const Cell* c = cell_at(col, row);
  return c ? c->mark : 0;
}

Attr FakeScreen::attr_at(int col, int row) const {
  const Cell* c = cell_at(col, row);
  return c ? c->attr : 0;
}

std::string FakeScreen::row_text(int row) const {
  std::string s;
  for (int col = 0; col < screen_cols(); ++col) s += static_cast<char>(byte_at(col, row));
  return s;
}

std::string FakeScreen::text_in(WindowId w, int row) const {
  const WindowModel* m = model(w);
  if (!m || row < 0 || row >= m->rows()) return {};
  int inset = m->inset();
  std::string s;
  for (int col = 0; col < m->cols(); ++col) s += static_cast<char>(m->cell(col + inset, row + inset).byte);
  return s;
}
