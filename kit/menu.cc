#include "kit/menu.h"

#include <string>

#include "kit/keys.h"
#include "kit/mouse.h"
#include "kit/platform.h"

namespace {
char lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

int hot_letter(const MenuItem& item) {
  if (item.hot < 0 || static_cast<size_t>(item.hot) >= item.text.size()) return -1;
  return static_cast<unsigned char>(item.text[item.hot]);
}

// A framed window of the menu, not yet shown.
OwnedWindow define_menu_window(Platform& platform, Rect r, Attr attr, Attr frame) {
  return define_window(platform.window_kit(), r, Frame::DOUBLE, attr, frame);
}

void draw_item(Platform& platform, WindowId w, const Menu& menu, int i, bool lit) {
  const MenuItem& item = menu.items[i];
  Screen& s = platform.window_kit();
  s.set_attr(w, lit ? menu.colours.selected : menu.colours.item);
  s.put_at(w, 0, i, item.text);
  if (!lit && hot_letter(item) >= 0) {
    s.set_attr(w, menu.colours.hot);
    s.put_at(w, item.hot, i, item.text.substr(item.hot, 1));
  }
  s.set_attr(w, menu.colours.item);
}
}  // namespace

MenuAction menu_key(std::span<const MenuItem> items, int highlighted, int key, Rect items_at) {
  const int count = static_cast<int>(items.size());
  if (count == 0) return {key == keys::ESC ? MenuAction::LEAVE : MenuAction::NONE, 0};
  switch (key) {
    case keys::UP: return {MenuAction::MOVE, highlighted > 0 ? highlighted - 1 : count - 1};
    case keys::DOWN: return {MenuAction::MOVE, highlighted + 1 < count ? highlighted + 1 : 0};
    case keys::HOME: return {MenuAction::MOVE, 0};
    case keys::END: return {MenuAction::MOVE, count - 1};
    case keys::ENTER: return {MenuAction::CHOOSE, highlighted};
    case keys::ESC: return {MenuAction::LEAVE, highlighted};
    default: break;
  }
  if (keys::is_mouse(key)) {
    const int col = keys::mouse_col(key), row = keys::mouse_row(key) - items_at.top;
    if (col >= items_at.left && col <= items_at.right && row >= 0 && row < count &&
        items_at.top + row <= items_at.bottom)
      return {MenuAction::CHOOSE, row};
    return {MenuAction::NONE, highlighted};
  }
  if (key > 0 && key < 0x100)
    for (int i = 0; i < count; ++i)
      if (hot_letter(items[i]) >= 0 && lower(hot_letter(items[i])) == lower(key)) return {MenuAction::CHOOSE, i};
  return {MenuAction::NONE, highlighted};
}

int MenuRunner::run_menu(const Menu& menu, KeySource& keys) {
  Screen& s = platform.window_kit();
  MouseClicks clicks(platform);
  OwnedWindow bar;
  if (!menu.bar_title.empty()) {
    bar = define_menu_window(platform, menu.bar, menu.colours.item, menu.colours.frame);
    if (!bar.ok()) return MENU_NO_WINDOW;
    s.set_attr(bar.id(), menu.colours.selected);
    s.put_at(bar.id(), 0, 0, menu.bar_title);
    s.set_attr(bar.id(), menu.colours.item);
    s.open(bar.id());
  }
  OwnedWindow list = define_menu_window(platform, menu.list, menu.colours.item, menu.colours.frame);
  if (!list.ok()) return MENU_NO_WINDOW;
  const WindowId w = list.id();
  const int count = static_cast<int>(menu.items.size());
  int lit = 0;
  for (int i = 0; i < count; ++i) draw_item(platform, w, menu, i, i == lit);
  s.open(w);
  for (;;) {
    s.goto_xy(w, 0, lit);
    const MenuAction a = menu_key(menu.items, lit, keys.next_key(), s.inside(w));
    switch (a.kind) {
      case MenuAction::NONE: break;
      case MenuAction::MOVE:
        draw_item(platform, w, menu, lit, false);
        lit = a.item;
        draw_item(platform, w, menu, lit, true);
        break;
      case MenuAction::CHOOSE: return menu.items[a.item].id;
      case MenuAction::LEAVE: return MENU_ESCAPED;
    }
  }
}
