// The window kit's vertical menu: a framed list of items, one highlighted,
// each with a hot letter that chooses it at once; optionally under a one-item
// menu bar whose list hangs pulled down below it. Clicks choose items while
// the terminal reports them.
#pragma once
#include <span>
#include <string_view>

#include "kit/keyboard.h"
#include "kit/screen.h"

struct Platform;

struct MenuItem {
  std::string_view text;
  int id;   // what choosing the item returns
  int hot;  // position in text of its hot letter
};

struct MenuColours {
  Attr item;
  Attr selected;  // the highlighted item, and the bar's title
  Attr hot;       // hot letters of the other items
  Attr frame;
};

struct Menu {
  std::span<const MenuItem> items;
  Rect list;  // frame included; items from its first inside row
  MenuColours colours;
  std::string_view bar_title = {};  // not empty: a menu bar in `bar` above the list
  Rect bar = {};
};

constexpr int MENU_ESCAPED = -1;
constexpr int MENU_NO_WINDOW = -2;

// What one key does in a menu whose item `highlighted` is lit. `items_at` is
// where the items stand on the screen, one a row from its top: a click on a
// row of an item chooses it, a click elsewhere does nothing.
struct MenuAction {
  enum Kind { NONE, MOVE, CHOOSE, LEAVE } kind;
  int item;  // highlighted after MOVE, chosen after CHOOSE
  bool operator==(const MenuAction&) const = default;
};
MenuAction menu_key(std::span<const MenuItem> items, int highlighted, int key, Rect items_at);

class MenuRunner {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  explicit MenuRunner(Platform& platform)
      : platform(platform) {}
  // Shows the menu with its first item highlighted and returns the id of the
  // item chosen, MENU_ESCAPED after ESC, or MENU_NO_WINDOW when its windows
  // cannot be made. Its windows are gone when it returns. Its keys come from
  // next_key, which serves what the caller's wait serves.
  int run_menu(const Menu& menu, KeySource& keys);

 private:
  Platform& platform;
};
