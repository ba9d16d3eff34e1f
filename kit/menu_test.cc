#include "kit/menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/fake_clock.h"
#include "tests/support/fake_keyboard.h"
#include "tests/support/fake_screen.h"
#include "kit/keys.h"
#include "kit/platform.h"
#include "wait/wait.h"
#include "tests/support/wait_kit.h"

namespace {
constexpr MenuItem ITEMS[] = {
    {" Red   ", 1, 1},
    {" Green ", 2, 1},
    {" Blue  ", 3, 1},
    {" Dark blue ", 4, 6},  // a hot letter inside the text: 'b', not 'D'
};
// Where a list at {10, 5, 22, 10} shows its items.
constexpr Rect ITEMS_AT = {11, 6, 21, 9};

struct KeyCase {
  const char* what;
  int highlighted;
  int key;
  MenuAction action;
};

const KeyCase KEY_CASES[] = {
    {"down", 0, keys::DOWN, {MenuAction::MOVE, 1}},
    {"down wraps to the first", 3, keys::DOWN, {MenuAction::MOVE, 0}},
    {"up", 2, keys::UP, {MenuAction::MOVE, 1}},
    {"up wraps to the last", 0, keys::UP, {MenuAction::MOVE, 3}},
    {"home", 2, keys::HOME, {MenuAction::MOVE, 0}},
    {"end", 1, keys::END, {MenuAction::MOVE, 3}},
    {"enter chooses the lit item", 2, keys::ENTER, {MenuAction::CHOOSE, 2}},
    {"esc leaves", 1, keys::ESC, {MenuAction::LEAVE, 1}},
    {"hot letter", 0, 'g', {MenuAction::CHOOSE, 1}},
    {"hot letter in capitals", 0, 'G', {MenuAction::CHOOSE, 1}},
    {"hot letter inside the text", 0, 'b', {MenuAction::CHOOSE, 2}},  // Blue comes first
    {"first letter that is not hot", 0, 'D', {MenuAction::NONE, 0}},
    {"other letter", 1, 'x', {MenuAction::NONE, 1}},
    {"other extended key", 1, keys::PGDN, {MenuAction::NONE, 1}},
    {"tab", 1, keys::TAB, {MenuAction::NONE, 1}},
    {"click on an item", 0, keys::mouse(15, 8), {MenuAction::CHOOSE, 2}},
    {"click on the first column of an item", 0, keys::mouse(11, 6), {MenuAction::CHOOSE, 0}},
    {"click on the last column of an item", 0, keys::mouse(21, 9), {MenuAction::CHOOSE, 3}},
    {"click on the frame", 1, keys::mouse(10, 7), {MenuAction::NONE, 1}},
    {"click beside the list", 1, keys::mouse(22, 7), {MenuAction::NONE, 1}},
    {"click above the items", 1, keys::mouse(15, 5), {MenuAction::NONE, 1}},
    {"click below the items", 1, keys::mouse(15, 10), {MenuAction::NONE, 1}},
};

TEST(MenuKeyTest, MovesChoosesAndLeaves) {
  for (const KeyCase& c : KEY_CASES)
    EXPECT_EQ(menu_key(ITEMS, c.highlighted, c.key, ITEMS_AT), c.action) << c.what;
}

TEST(MenuKeyTest, ClickBelowTheLastItemInsideATallerListDoesNothing) {
  EXPECT_EQ(menu_key(ITEMS, 0, keys::mouse(15, 10), Rect{11, 6, 21, 12}), (MenuAction{MenuAction::NONE, 0}));
}

struct MenuTest : ::testing::Test, WaitKit {
  MenuRunner menus{platform};
  FakeClock clock;
  FakeKeyboard keyboard;
  FakeScreen fake_screen;
  static constexpr MenuColours COLOURS = {0x70, 0x3E, 0x74, 0x74};
  Menu menu{ITEMS, Rect{10, 5, 22, 10}, COLOURS};

  void SetUp() override {
    platform.clock = &clock;
    platform.keyboard = &keyboard;
    platform.screen = &fake_screen;
  }
  void TearDown() override { platform = Platform{}; }

  // Runs check(step) at each wait for a key, then types keys[step].
  void type_at_waits(std::vector<int> keys, std::function<void(size_t)> check) {
    clock.on_wait = [this, keys, check, step = size_t{0}](int64_t) mutable {
      if (keyboard.pending() || step == keys.size()) return;
      check(step);
      keyboard.type(keys[step++]);
    };
  }
  std::string list_row(int r) const { return fake_screen.row_text(r).substr(10, 13); }
};

TEST_F(MenuTest, ShowsItemsWithTheFirstLitAndGoesWhenAnItemIsChosen) {
  int checks = 0;
  type_at_waits({keys::DOWN, keys::ENTER}, [&](size_t step) {
    ++checks;
    WindowId w = fake_screen.cursor_window();
    EXPECT_EQ(fake_screen.cursor_row(w), static_cast<int>(step));  // on the lit item
    EXPECT_EQ(fake_screen.cursor_col(w), 0);
    if (step == 0) {
      EXPECT_EQ(list_row(5), "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
      EXPECT_EQ(list_row(6), "\xBA Red       \xBA");
      EXPECT_EQ(list_row(9), "\xBA Dark blue \xBA");
      EXPECT_EQ(fake_screen.attr_at(11, 6), COLOURS.selected);
      EXPECT_EQ(fake_screen.attr_at(12, 7), COLOURS.hot);  // G
      return;
    }
    EXPECT_EQ(fake_screen.attr_at(11, 6), COLOURS.item);
    EXPECT_EQ(fake_screen.attr_at(12, 6), COLOURS.hot);  // R
    EXPECT_EQ(fake_screen.attr_at(13, 6), COLOURS.item);
    EXPECT_EQ(fake_screen.attr_at(11, 7), COLOURS.selected);
    EXPECT_EQ(fake_screen.attr_at(12, 7), COLOURS.selected);  // a lit item shows no hot letter
    EXPECT_EQ(fake_screen.attr_at(17, 9), COLOURS.hot);       // b of Dark blue
    EXPECT_EQ(fake_screen.attr_at(10, 5), COLOURS.frame);
  });
  EXPECT_EQ(menus.run_menu(menu, wait_loop.idle_keys()), 2);
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(fake_screen.open_windows(), 0);
}

TEST_F(MenuTest, ComesBackWithTheFirstItemLit) {
  keyboard.type({keys::END, keys::ESC});
  EXPECT_EQ(menus.run_menu(menu, wait_loop.idle_keys()), MENU_ESCAPED);
  keyboard.type(keys::ENTER);
  EXPECT_EQ(menus.run_menu(menu, wait_loop.idle_keys()), 1);
}

TEST_F(MenuTest, MenuBarAboveTheListAndClicks) {
  fake_screen.mouse = true;
  menu.bar_title = " Colours ";
  menu.bar = Rect{10, 0, 20, 2};
  bool checked = false;
  clock.on_wait = [&](int64_t) {
    if (keyboard.pending() || checked) return;
    checked = true;
    EXPECT_EQ(fake_screen.row_text(1).substr(10, 11), "\xBA Colours \xBA");
    EXPECT_EQ(fake_screen.attr_at(11, 1), COLOURS.selected);
    EXPECT_EQ(fake_screen.row_text(8).substr(10, 13), "\xBA Blue      \xBA");
    EXPECT_TRUE(fake_screen.mouse_reporting);
    // The bar and the frame take no click; an item does.
    keyboard.type({keys::mouse(12, 1), keys::mouse(10, 8), keys::mouse(13, 8)});
  };
  EXPECT_EQ(menus.run_menu(menu, wait_loop.idle_keys()), 3);
  EXPECT_TRUE(checked);
  EXPECT_EQ(fake_screen.open_windows(), 0);
  EXPECT_FALSE(fake_screen.mouse_reporting);
  EXPECT_EQ(fake_screen.mouse_switches, 2);
}

TEST_F(MenuTest, NoMouseNoReporting) {
  keyboard.type('r');
  EXPECT_EQ(menus.run_menu(menu, wait_loop.idle_keys()), 1);
  EXPECT_EQ(fake_screen.mouse_switches, 0);
}

TEST_F(MenuTest, ListThatDoesNotFitMakesNoWindow) {
  menu.list = Rect{70, 5, 90, 10};
  EXPECT_EQ(menus.run_menu(menu, wait_loop.idle_keys()), MENU_NO_WINDOW);
  menu.list = Rect{10, 5, 22, 10};
  menu.bar_title = " Colours ";
  menu.bar = Rect{10, 0, 10, 0};
  EXPECT_EQ(menus.run_menu(menu, wait_loop.idle_keys()), MENU_NO_WINDOW);
  EXPECT_EQ(fake_screen.open_windows(), 0);
}
}  // namespace
