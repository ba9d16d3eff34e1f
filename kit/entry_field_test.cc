/*
 * Drives edit_field with a fake keyboard, clock and screen and checks the ending key, the text,
 * the cursor and the drawn row. The fixture hands its fakes to platform and opens one window for
 * the field; tests queue keys beforehand or let clock.on_wait type them while the field waits.
 * Each run needs a key or click that ends the field, since edit_field returns only then. A table
 * covers the editing keys, and separate tests cover the text as typed, colours, waiting,
 * interrupts, scrolling, hooks and clicks.
 */
#include "kit/entry_field.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "tests/support/fake_clock.h"
#include "tests/support/fake_keyboard.h"
#include "tests/support/fake_screen.h"
#include "kit/keys.h"
#include "kit/platform.h"
#include "platform/signals.h"
#include "wait/wait.h"
#include "tests/support/wait_kit.h"

namespace {
// Counts what the field's waits serve.
struct CountingRoutines : WaitRoutines {
  int idles = 0;
  int breaks = 0;
  void idle() override { ++idles; }
  void interrupt() override { ++breaks; }
};

struct EntryFieldTest : ::testing::Test, WaitKit {
  CountingRoutines routines;
  LentWaitRoutines lent{wait_state, routines};
  FakeClock clock;
  FakeKeyboard keyboard;
  FakeScreen fake_screen;
  WindowId w = NO_WINDOW;

  void SetUp() override {
    platform.clock = &clock;
    platform.keyboard = &keyboard;
    platform.screen = &fake_screen;
    // Without a frame the inside starts at screen column 0, row 5, so row 1 of the window is
    // screen row 6. The colour differs from the field's 0x07, which lets tests tell them apart.
    w = fake_screen.define(Rect{0, 5, 79, 7}, Frame::NONE, 0x1E);
    fake_screen.open(w);
  }
  void TearDown() override {
    // platform must not keep pointers to the fakes, which die with the fixture.
    platform = Platform{};
  }
  EntryField field(int length, std::string_view mask = "*") {
    EntryField f;
    f.window = w;
    // Column 1 stays free for the left mark of a narrow view, and for clicks just outside.
    f.col = 2;
    f.row = 1;
    f.length = length;
    f.mask = mask;
    f.attr = 0x07;
    return f;
  }
  // Counts from the field's first column, so it is the position in the text only while the view is
  // not scrolled.
  int cursor() const { return fake_screen.cursor_col(w) - 2; }
};

struct Case {
  const char* name;
  int length;
  const char* mask;
  bool clear_first, end_at_last;
  const char* initial;
  std::vector<int> keys;
  const char* text;
  int cursor;
  int ending;
};

// The cast to unsigned char keeps characters above 0x7F positive, as key codes must be to count as
// typed characters; keys that are no characters follow in then.
std::vector<int> chars(const char* s, std::vector<int> then = {}) {
  std::vector<int> v;
  while (*s) v.push_back(static_cast<unsigned char>(*s++));
  v.insert(v.end(), then.begin(), then.end());
  return v;
}

using namespace keys;
const int CTRL_Y = KEY_CLEAR_FIELD;

// Masks are checked place by place: with "#*", 'a' is refused at place 0, '1' is taken there and
// 'b' lands under '*', giving "1b". In a field of 3, "abcd" leaves the cursor on the last place,
// so 'd' overwrites 'c'.
const Case CASES[] = {
    {"typed letters stored in lower case", 48, "L", false, false, "", chars("AbC.TXT", {ENTER}), "abc.txt", 7, ENTER},
    {"preset text keeps its case", 48, "L", false, false, "INIT.MAC", {ENTER}, "INIT.MAC", 0, ENTER},
    {"star mask keeps capitals", 20, "*", false, false, "", chars("W1AW", {ENTER}), "W1AW", 4, ENTER},
    {"overwrite at the start", 10, "*", false, false, "hello", chars("J", {ENTER}), "Jello", 1, ENTER},
    {"Ins switches to inserting", 10, "*", false, false, "hello", chars("", {INS, 'X', 'Y', ENTER}), "XYhello", 2, ENTER},
    {"Ins twice overwrites again", 10, "*", false, false, "hello", {INS, INS, 'X', ENTER}, "Xello", 1, ENTER},
    {"Backspace at the end", 10, "*", false, false, "hello", {END, BACKSPACE, ENTER}, "hell", 4, ENTER},
    {"Backspace at the start does nothing", 10, "*", false, false, "hello", {BACKSPACE, ENTER}, "hello", 0, ENTER},
    {"Del under the cursor", 10, "*", false, false, "hello", {RIGHT, DEL, DEL, ENTER}, "hlo", 1, ENTER},
    {"Del past the end does nothing", 10, "*", false, false, "ab", {END, DEL, ENTER}, "ab", 2, ENTER},
    {"cursor keys stop at the text", 10, "*", false, false, "ab", {LEFT, RIGHT, RIGHT, RIGHT, RIGHT, ENTER}, "ab", 2, ENTER},
    {"HOME and END", 10, "*", false, false, "abc", {END, 'd', HOME, 'X', ENTER}, "Xbcd", 1, ENTER},
    {"Ctrl-Y empties the field", 10, "*", false, false, "hello", chars("", {END, CTRL_Y, 'x', ESC}), "x", 1, ESC},
    {"digits only under #", 6, "######", false, false, "", chars("12a3-4", {PGDN}), "1234", 4, PGDN},
    {"last mask character stands for the rest", 6, "#*", false, false, "", chars("a1b", {ENTER}), "1b", 2, ENTER},
    {"Backspace moves no letter into a digit place", 6, "#*", false, false, "5a", {RIGHT, BACKSPACE, ENTER}, "5a", 1, ENTER},
    {"Del moves no letter into a digit place", 6, "#*", false, false, "5a", {DEL, ENTER}, "5a", 0, ENTER},
    {"Backspace moves a digit into a digit place", 6, "#*", false, false, "56", {RIGHT, BACKSPACE, ENTER}, "6", 0, ENTER},
    {"insert pushes no letter into a digit place", 6, "*#", false, false, "a5", {INS, 'b', ENTER}, "a5", 0, ENTER},
    {"insert pushes digits along digit places", 6, "#", false, false, "12", {INS, '3', ENTER}, "312", 1, ENTER},
    {"full field overwrites its last place", 3, "*", false, false, "", chars("abcd", {ENTER}), "abd", 2, ENTER},
    {"full field takes nothing in insert mode", 3, "*", false, false, "abc", {INS, 'x', ENTER}, "abc", 0, ENTER},
    {"first character empties the field", 20, "*", true, false, "old text", chars("new", {ENTER}), "new", 3, ENTER},
    {"a cursor key first keeps the text", 20, "*", true, false, "old", {END, 'x', ENTER}, "oldx", 4, ENTER},
    {"a refused first character keeps the text", 6, "#", true, false, "123", {'a', END, '4', ENTER}, "1234", 4, ENTER},
    {"last position ends as Enter", 3, "*", false, true, "", chars("abc", {'d'}), "abc", 2, ENTER},
    {"last position ends in insert mode too", 3, "*", false, true, "ab", {INS, END, 'c', 'z'}, "abc", 2, ENTER},
    {"Tab ends", 10, "*", false, false, "x", {TAB}, "x", 0, TAB},
    {"UP ends", 10, "*", false, false, "x", {UP}, "x", 0, UP},
    {"DOWN ends", 10, "*", false, false, "x", {DOWN}, "x", 0, DOWN},
    {"PgUp ends", 10, "*", false, false, "x", {PGUP}, "x", 0, PGUP},
    {"keys without a use are ignored", 10, "*", false, false, "x", {ALT('X'), F(2), 1, 0x7F, UNKNOWN, SHIFT_TAB, ENTER}, "x", 0, ENTER},
    {"PC characters above 0x7F are typed", 10, "L", false, false, "", {0xE1, 'A', ENTER}, "\xE1" "a", 2, ENTER},
    {"a longer preset is cut to the field", 5, "*", false, false, "abcdefg", {ENTER}, "abcde", 0, ENTER},
};

// The cases share one window and one keyboard queue, so the queue is emptied after each: a key
// left behind would open the next case.
TEST_F(EntryFieldTest, KeySequencesGiveTextCursorAndEndingKey) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    EntryField f = field(c.length, c.mask);
    f.clear_on_first_char = c.clear_first;
    f.end_at_last_position = c.end_at_last;
    for (int k : c.keys) keyboard.type(k);
    std::string text = c.initial;
    EXPECT_EQ(edit_field(platform, f, text, wait_loop.idle_keys()), c.ending);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(cursor(), c.cursor);
    // The ending key is the last one read: a field ended early leaves the rest.
    if (c.end_at_last && c.ending == ENTER) {
      // These rows queue one key more than the field should read, 'd' or 'z'.
      EXPECT_EQ(keyboard.pending(), 1u);
    }
    while (keyboard.pending()) keyboard.take_key();
  }
}

// Beside the lower-cased text, the same edits over the characters as typed.
TEST_F(EntryFieldTest, TheTextAsTypedFollowsEveryEdit) {
  // The second row shows both strings moving together: "abx" and "ABX" lose a character, gain 'c'
  // and 'C', and take 'z' at the start, ending as "zbc" and "zBC".
  const struct {
    const char* name;
    const char* initial;
    std::vector<int> keys;
    const char* text;
    const char* typed;
  } cases[] = {
      {"typed", "", chars("Brag.TXT", {ENTER}), "brag.txt", "Brag.TXT"},
      {"backspace and overwrite", "", chars("ABX", {BACKSPACE, 'C', HOME, 'z', ENTER}), "zbc", "zBC"},
      {"insert and delete", "", chars("AC", {HOME, RIGHT, INS, 'B', END, LEFT, DEL, ENTER}), "ab", "AB"},
      {"preset kept as it stands", "Init.MAC", chars("", {END, 'X', ENTER}), "Init.MACx", "Init.MACX"},
      {"Ctrl-Y", "old", chars("", {CTRL_Y, 'N', ENTER}), "n", "N"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EntryField f = field(20, "L");
    for (int k : c.keys) keyboard.type(k);
    std::string text = c.initial, typed;
    EXPECT_EQ(edit_field(platform, f, text, wait_loop.idle_keys(), &typed), ENTER);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(typed, c.typed);
  }
}

TEST_F(EntryFieldTest, EmptyPlacesShowTheFillInTheFieldColour) {
  EntryField f = field(6, "#");
  f.fill = FILL_LINE;
  keyboard.type({'4', '2'});
  // Runs once the two queued digits are used up, so the row is seen as it stands during the wait;
  // ENTER then lets the field end.
  clock.on_wait = [&](int64_t) {
    // While waiting: the text over the fill, the cursor after it.
    EXPECT_EQ(fake_screen.text_in(w, 1).substr(0, 10), "  42____  ");
    // The six places fill screen columns 2 to 7: column 2 holds the '4' and column 7 the last fill
    // character.
    EXPECT_EQ(fake_screen.attr_at(2, 6), 0x07);
    EXPECT_EQ(fake_screen.attr_at(7, 6), 0x07);
    EXPECT_EQ(fake_screen.attr_at(8, 6), 0x1E);  // beyond the field: the window's colour
    EXPECT_EQ(cursor(), 2);
    keyboard.type(ENTER);
  };
  std::string text = "";
  EXPECT_EQ(edit_field(platform, f, text, wait_loop.idle_keys()), ENTER);
  EXPECT_EQ(text, "42");
  EXPECT_EQ(fake_screen.attr(w), 0x1E);  // the window's own colour is back for its writers
}

TEST_F(EntryFieldTest, TheClockRunsWhileTheFieldWaits) {
  clock.on_wait = [&](int64_t now) {
    if (now >= 5000 && keyboard.pending() == 0) keyboard.type(ESC);
  };
  std::string text = "abc";
  EXPECT_EQ(edit_field(platform, field(10), text, wait_loop.idle_keys()), ESC);
  // Five simulated seconds must bring five idle calls or more; the exact count is left open.
  EXPECT_GE(routines.idles, 5);
}

TEST_F(EntryFieldTest, CtrlBreakIsServedWhileTheFieldWaits) {
  install_signal_handlers();
  install_interrupt_handler();  // SIGINT recorded for the rest of the run, never fatal
  // An interrupt recorded earlier in the run would be counted as this test's own, so it is taken
  // first.
  while (take_interrupt()) {
  }
  int& breaks = routines.breaks;
  clock.on_wait = [&](int64_t now) {
    if (now >= 2000 && breaks == 0 && keyboard.pending() == 0) raise(SIGINT);
    // ENTER is held back until the break has been counted; otherwise the field could end before
    // serving it.
    if (breaks > 0 && keyboard.pending() == 0) keyboard.type(ENTER);
  };
  std::string text = "x";
  EXPECT_EQ(edit_field(platform, field(10), text, wait_loop.idle_keys()), ENTER);
  EXPECT_EQ(breaks, 1);
}

TEST_F(EntryFieldTest, NarrowViewScrollsWithTheCursorAndMarksHiddenText) {
  EntryField f = field(252, "L");
  f.view = 46;
  std::string typed(50, 'a');
  // A running alphabet rather than one letter, so that a view off by one column shows up; lower
  // case, so that the mask leaves it alone.
  for (int i = 0; i < 50; ++i) typed[i] = static_cast<char>('a' + i % 26);
  for (char c : typed) keyboard.type(static_cast<unsigned char>(c));
  std::vector<std::string> seen;
  // 48 columns: the left mark in column 1, the 46 of the view, and the right mark in column 48.
  auto field_row = [&] { return fake_screen.text_in(w, 1).substr(1, 48); };
  clock.on_wait = [&](int64_t) {
    seen.push_back(field_row());
    if (seen.size() == 1) keyboard.type(HOME);
    else if (seen.size() == 2) keyboard.type(END);
    else keyboard.type(ENTER);
  };
  std::string text;
  EXPECT_EQ(edit_field(platform, f, text, wait_loop.idle_keys()), ENTER);
  EXPECT_EQ(text, typed);
  ASSERT_EQ(seen.size(), 3u);
  // After 50 characters: the cursor in the last column, 5 characters hidden on the left.
  EXPECT_EQ(seen[0], "\x11" + typed.substr(5) + "\xB1" + " ");
  // HOME: the start shown, the rest hidden on the right.
  EXPECT_EQ(seen[1], " " + typed.substr(0, 46) + "\x10");
  EXPECT_EQ(seen[2], seen[0]);
  // Position 50 less offset 5 is view column 45, the last of 46, counted from the field's own
  // column 2.
  EXPECT_EQ(fake_screen.cursor_col(w), 2 + 45);
}

TEST_F(EntryFieldTest, TheHookSeesEveryKeyFirstAndMayReplaceItAndTheText) {
  std::vector<int> seen;
  const EntryKeyHook hook = [&](int key, std::string& text) {
    seen.push_back(key);
    // The field ends on the key the hook returns, so edit_field answers PGDN although ESC was
    // typed.
    if (key == ESC) return PGDN;
    if (key == ALT('D')) {
      text = "22 Dec 2026";  // longer than the field: cut
      return HOME;
    }
    return key;
  };
  EntryField f = field(10);
  f.clear_on_first_char = true;
  keyboard.type({ALT('D'), 'X', ESC});
  std::string text = "old";
  EXPECT_EQ(edit_field(platform, f, text, wait_loop.idle_keys(), nullptr, hook), PGDN);
  EXPECT_EQ(text, "X2 Dec 202");  // HOME then overwrite; the first key was not a character
  EXPECT_EQ(seen, (std::vector<int>{ALT('D'), 'X', ESC}));

  keyboard.type(ESC);
  EXPECT_EQ(edit_field(platform, f, text, wait_loop.idle_keys()), ESC);
}

TEST_F(EntryFieldTest, AHookServesOnlyTheCallItCameWith) {
  int calls = 0;
  const EntryKeyHook hook = [&](int key, std::string&) {
    ++calls;
    return key;
  };
  keyboard.type({'a', ENTER});
  std::string text;
  EXPECT_EQ(edit_field(platform, field(5), text, wait_loop.idle_keys(), nullptr, hook), ENTER);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(text, "a");
  keyboard.type({'b', ENTER});
  EXPECT_EQ(edit_field(platform, field(5), text, wait_loop.idle_keys()), ENTER);
  EXPECT_EQ(calls, 2);
  // text still held "a" on entry; the cursor starts on it in overwrite mode, so 'b' replaces it.
  EXPECT_EQ(text, "b");
}
}  // namespace

namespace {
TEST_F(EntryFieldTest, AClickOnTheFieldMovesTheCursorAndAClickElsewhereEndsIt) {
  // The field stands at screen columns 2-9 of row 6; the window's inside starts at 0,5.
  keyboard.type({keys::mouse(5, 6), 'X', keys::mouse(9, 6), 'Y', keys::mouse(10, 6)});
  std::string text = "hello";
  // Screen column 5 less the field's 2 is position 3, so 'X' replaces the second 'l'; column 9
  // asks for position 7 but the text ends at 5, where 'Y' is added. Column 10 is the first beyond
  // the eight places.
  EXPECT_EQ(edit_field(platform, field(8), text, wait_loop.idle_keys()), FIELD_CLICKED_OUTSIDE);
  EXPECT_EQ(text, "helXoY");  // a click past the text lands at its end

  // Just left of the field, then the rows above and below it.
  for (int outside : {keys::mouse(1, 6), keys::mouse(4, 5), keys::mouse(4, 7)}) {
    keyboard.type(outside);
    text = "abc";
    EXPECT_EQ(edit_field(platform, field(8), text, wait_loop.idle_keys()), FIELD_CLICKED_OUTSIDE);
    EXPECT_EQ(text, "abc");
  }

  // A framed window: places count from inside the frame.
  WindowId framed = fake_screen.define(Rect{20, 10, 40, 14}, Frame::DOUBLE, 0x1E);
  fake_screen.open(framed);
  EntryField f = field(5);
  f.window = framed;
  // The frame puts the inside at column 21, row 11: the first click is column 24 - 21 - 2 = 1 on
  // the field's row 1, so 'Z' replaces 'b'; the second falls on row 0 and ends the field.
  keyboard.type({keys::mouse(24, 12), 'Z', keys::mouse(24, 11)});
  text = "abcde";
  EXPECT_EQ(edit_field(platform, f, text, wait_loop.idle_keys()), FIELD_CLICKED_OUTSIDE);
  EXPECT_EQ(text, "aZcde");
}
}  // namespace
