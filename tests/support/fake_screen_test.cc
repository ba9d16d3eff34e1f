#include "tests/support/fake_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr Attr BLUE_ON_BLACK = make_attr(1, 0);
constexpr Attr YELLOW_ON_BLUE = 0x1E;

class FakeScreenTest : public ::testing::Test {
 protected:
  // A frameless window of the given inside size at the top-left corner, open.
  WindowId open_plain(int cols, int rows, Attr attr = BLUE_ON_BLACK) {
    WindowId w = screen.define({0, 0, cols - 1, rows - 1}, Frame::NONE, attr);
    screen.open(w);
    return w;
  }
  FakeScreen screen;
};

TEST_F(FakeScreenTest, FrameIsDrawnInFrameAttrAroundTheInside) {
  WindowId w = screen.define({20, 7, 60, 11}, Frame::DOUBLE, YELLOW_ON_BLUE);
  screen.open(w);
  EXPECT_EQ(screen.cols(w), 39);
  EXPECT_EQ(screen.rows(w), 3);
  EXPECT_EQ(screen.byte_at(20, 7), 0xC9);
  EXPECT_EQ(screen.byte_at(60, 7), 0xBB);
  EXPECT_EQ(screen.byte_at(20, 11), 0xC8);
  EXPECT_EQ(screen.byte_at(60, 11), 0xBC);
  for (int col = 21; col < 60; ++col) {
    EXPECT_EQ(screen.byte_at(col, 7), 0xCD) << col;
    EXPECT_EQ(screen.byte_at(col, 11), 0xCD) << col;
  }
  for (int row = 8; row < 11; ++row) {
    EXPECT_EQ(screen.byte_at(20, row), 0xBA) << row;
    EXPECT_EQ(screen.byte_at(60, row), 0xBA) << row;
    EXPECT_EQ(screen.attr_at(20, row), DEFAULT_FRAME_ATTR);
  }
  EXPECT_EQ(screen.attr_at(60, 11), DEFAULT_FRAME_ATTR);
  EXPECT_EQ(screen.attr_at(21, 8), YELLOW_ON_BLUE);
  EXPECT_EQ(screen.text_in(w, 0), std::string(39, ' '));
  // Inside coordinates start inside the frame.
  screen.put_at(w, 0, 0, "X");
  EXPECT_EQ(screen.byte_at(21, 8), 'X');
  // Outside the window the screen is blank black.
  EXPECT_EQ(screen.byte_at(19, 7), ' ');
  EXPECT_EQ(screen.attr_at(19, 7), 0);
}

TEST_F(FakeScreenTest, TitleIsCentredInTheTopFrameLine) {
  struct Case {
    Rect rect;
    std::string title;
    int first_col;     // screen column of the title's first byte
    std::string shown; // what of it fits
  };
  const Case cases[] = {
      {{0, 0, 79, 24}, "< Pelmor --- Main Command Listing >", 22, "< Pelmor --- Main Command Listing >"},
      {{10, 5, 20, 8}, "ab", 14, "ab"},      // inside 9: (9 - 2) / 2 = 3 after the corner
      {{10, 5, 21, 8}, "abc", 14, "abc"},    // inside 10: (10 - 3) / 2 = 3
      {{10, 5, 14, 8}, "toolong", 11, "too"}, // cut to the inside width
  };
  for (const Case& c : cases) {
    FakeScreen s;
    WindowId w = s.define(c.rect, Frame::DOUBLE, 0x07, 0x3F, c.title);
    s.open(w);
    std::string top = s.row_text(c.rect.top).substr(c.first_col, c.shown.size());
    EXPECT_EQ(top, c.shown) << c.title;
    EXPECT_EQ(s.byte_at(c.first_col - 1, c.rect.top), c.first_col - 1 == c.rect.left ? 0xC9 : 0xCD) << c.title;
    EXPECT_EQ(s.byte_at(c.first_col + static_cast<int>(c.shown.size()), c.rect.top),
              c.first_col + static_cast<int>(c.shown.size()) == c.rect.right ? 0xBB : 0xCD)
        << c.title;
    EXPECT_EQ(s.attr_at(c.first_col, c.rect.top), 0x3F) << c.title;
  }
}

TEST_F(FakeScreenTest, DefineRefusesWhatCannotBeAWindow) {
  const Rect bad[] = {
      {-1, 0, 10, 5}, {0, -1, 10, 5}, {70, 0, 80, 5}, {0, 20, 10, 25}, {10, 5, 9, 6}, {10, 5, 12, 4},
  };
  for (const Rect& r : bad) {
    EXPECT_EQ(screen.define(r, Frame::NONE, 0x07), NO_WINDOW) << r.left << "," << r.top;
    EXPECT_EQ(screen.define(r, Frame::DOUBLE, 0x07), NO_WINDOW) << r.left << "," << r.top;
  }
  // A frame needs one inside cell.
  EXPECT_EQ(screen.define({10, 5, 11, 9}, Frame::DOUBLE, 0x07), NO_WINDOW);
  EXPECT_EQ(screen.define({10, 5, 14, 6}, Frame::DOUBLE, 0x07), NO_WINDOW);
  EXPECT_NE(screen.define({10, 5, 12, 7}, Frame::DOUBLE, 0x07), NO_WINDOW);
  EXPECT_NE(screen.define({79, 24, 79, 24}, Frame::NONE, 0x07), NO_WINDOW);
  EXPECT_EQ(screen.open_windows(), 0);  // defined is not shown
}

TEST_F(FakeScreenTest, RunsOutOfWindowsAndReusesClosedOnes) {
  WindowId last = NO_WINDOW;
  for (int i = 0; i < ModelScreen::MAX_WINDOWS; ++i) {
    last = screen.define({0, 0, 9, 0}, Frame::NONE, 0x07);
    ASSERT_NE(last, NO_WINDOW) << i;
  }
  EXPECT_EQ(screen.define({0, 0, 9, 0}, Frame::NONE, 0x07), NO_WINDOW);
  screen.close(last);
  EXPECT_NE(screen.define({0, 0, 9, 0}, Frame::NONE, 0x07), NO_WINDOW);
}

TEST_F(FakeScreenTest, PutWrapsAtTheRightEdge) {
  // The window error notice relies on this: two texts of exactly the inside
  // width and a third one land on three rows.
  WindowId w = screen.define({20, 7, 60, 11}, Frame::DOUBLE, 0x1F);
  screen.open(w);
  const std::string a = "     SORRY, BUT I CAN'T OPEN           ";
  const std::string b = "   THIS WINDOW FOR YOU....YOU HAVE     ";
  const std::string c = "   TOO MANY WINDOWS OPEN ALREADY!!!";
  ASSERT_EQ(a.size(), 39u);
  screen.put(w, a);
  EXPECT_EQ(screen.cursor_col(w), 0);
  EXPECT_EQ(screen.cursor_row(w), 1);
  screen.put(w, b);
  screen.put(w, c);
  EXPECT_EQ(screen.text_in(w, 0), a);
  EXPECT_EQ(screen.text_in(w, 1), b);
  EXPECT_EQ(screen.text_in(w, 2), c + "    ");
  EXPECT_EQ(screen.cursor_col(w), 35);
  EXPECT_EQ(screen.cursor_row(w), 2);
}

TEST_F(FakeScreenTest, PutScrollsAtTheBottomInTheCurrentAttr) {
  WindowId w = open_plain(4, 3);
  screen.put(w, "aaaabbbbcccc");  // the last byte fills the window and scrolls it
  EXPECT_EQ(screen.text_in(w, 0), "bbbb");
  EXPECT_EQ(screen.text_in(w, 1), "cccc");
  EXPECT_EQ(screen.text_in(w, 2), "    ");
  EXPECT_EQ(screen.cursor_row(w), 2);
  EXPECT_EQ(screen.cursor_col(w), 0);
  screen.set_attr(w, 0x70);
  screen.put(w, "dddde");
  EXPECT_EQ(screen.text_in(w, 0), "cccc");
  EXPECT_EQ(screen.text_in(w, 1), "dddd");
  EXPECT_EQ(screen.text_in(w, 2), "e   ");
  EXPECT_EQ(screen.attr_at(0, 0), BLUE_ON_BLACK);  // moved up with its byte
  EXPECT_EQ(screen.attr_at(3, 2), 0x70);           // the new row is blank in the new attr
  // Scrolling stays inside the window: the window below it is untouched.
  WindowId below = screen.define({0, 3, 3, 3}, Frame::NONE, 0x07);
  screen.open(below);
  screen.put_at(below, 0, 0, "keep");
  screen.put(w, "xxxxxxxxxx");
  EXPECT_EQ(screen.row_text(3).substr(0, 4), "keep");
}

TEST_F(FakeScreenTest, ScrollingBothWaysManyTimesKeepsRowsAndFrame) {
  WindowId w = screen.define({10, 5, 17, 10}, Frame::DOUBLE, YELLOW_ON_BLUE);  // 6 x 4 inside
  screen.open(w);
  std::vector<std::string> want(4, std::string(6, ' '));
  for (int i = 0; i < 60; ++i) {
    // Rows written, then scrolled off at either edge, so that the kept order
    // goes round the window many times.
    std::string text = "r" + std::to_string(i);
    text.resize(6, '.');
    if (i % 5 == 3) {
      screen.goto_xy(w, 0, 0);
      screen.cursor_up(w);
      want.insert(want.begin(), std::string(6, ' '));
      want.pop_back();
      screen.put_at(w, 0, 0, text);
      want[0] = text;
    } else {
      screen.goto_xy(w, 0, 3);
      screen.put(w, text);  // the last column: the window scrolls up
      want[3] = text;
      want.erase(want.begin());
      want.push_back(std::string(6, ' '));
    }
    for (int r = 0; r < 4; ++r) ASSERT_EQ(screen.text_in(w, r), want[r]) << i << " row " << r;
  }
  EXPECT_EQ(screen.byte_at(10, 5), 0xC9);
  EXPECT_EQ(screen.byte_at(17, 10), 0xBC);
  for (int y = 6; y < 10; ++y) {
    EXPECT_EQ(screen.byte_at(10, y), 0xBA) << y;
    EXPECT_EQ(screen.byte_at(17, y), 0xBA) << y;
  }
}

TEST_F(FakeScreenTest, ControlBytesAreStoredNotObeyed) {
  WindowId w = open_plain(10, 2);
  const std::string bytes = std::string("a\r\n\b\t\x1b[2Jz\0", 10);
  screen.put(w, bytes);
  EXPECT_EQ(screen.text_in(w, 0), bytes);
  EXPECT_EQ(screen.cursor_row(w), 1);
  EXPECT_EQ(screen.cursor_col(w), 0);
}

TEST_F(FakeScreenTest, CursorMovesStopOrScrollAtTheEdges) {
  WindowId w = open_plain(5, 3);
  screen.put_at(w, 0, 0, "top");
  screen.put_at(w, 0, 2, "low");
  screen.goto_xy(w, 3, 0);
  screen.cursor_left(w, 2);
  EXPECT_EQ(screen.cursor_col(w), 1);
  screen.cursor_left(w, 80);
  EXPECT_EQ(screen.cursor_col(w), 0);

  screen.goto_xy(w, 2, 0);
  screen.cursor_up(w);  // at the top: the contents move down
  EXPECT_EQ(screen.cursor_row(w), 0);
  EXPECT_EQ(screen.cursor_col(w), 2);
  EXPECT_EQ(screen.text_in(w, 0), "     ");
  EXPECT_EQ(screen.text_in(w, 1), "top  ");
  EXPECT_EQ(screen.text_in(w, 2), "     ");  // "low" fell off

  screen.goto_xy(w, 1, 2);
  screen.cursor_down(w);  // at the bottom: the contents move up
  EXPECT_EQ(screen.cursor_row(w), 2);
  EXPECT_EQ(screen.text_in(w, 0), "top  ");
  screen.cursor_up(w);
  EXPECT_EQ(screen.cursor_row(w), 1);
  screen.cursor_down(w);
  EXPECT_EQ(screen.cursor_row(w), 2);
  EXPECT_EQ(screen.text_in(w, 0), "top  ");

  screen.goto_xy(w, 99, -4);  // kept inside
  EXPECT_EQ(screen.cursor_col(w), 4);
  EXPECT_EQ(screen.cursor_row(w), 0);
}

TEST_F(FakeScreenTest, ClearAndClearEol) {
  WindowId w = open_plain(6, 2);
  screen.put_at(w, 0, 0, "abcdef");
  screen.put_at(w, 0, 1, "ghijkl");
  screen.goto_xy(w, 2, 0);
  screen.set_attr(w, 0x2E);
  screen.clear_eol(w);
  EXPECT_EQ(screen.text_in(w, 0), "ab    ");
  EXPECT_EQ(screen.text_in(w, 1), "ghijkl");
  EXPECT_EQ(screen.cursor_col(w), 2);
  EXPECT_EQ(screen.cursor_row(w), 0);
  EXPECT_EQ(screen.attr_at(1, 0), BLUE_ON_BLACK);
  EXPECT_EQ(screen.attr_at(2, 0), 0x2E);

  screen.goto_xy(w, 3, 1);
  screen.set_attr(w, 0x40);
  screen.clear(w);
  EXPECT_EQ(screen.text_in(w, 0), "      ");
  EXPECT_EQ(screen.text_in(w, 1), "      ");
  EXPECT_EQ(screen.attr_at(0, 0), 0x40);
  EXPECT_EQ(screen.attr_at(5, 1), 0x40);
  EXPECT_EQ(screen.cursor_col(w), 0);
  EXPECT_EQ(screen.cursor_row(w), 0);
}

TEST_F(FakeScreenTest, PutAtIsClippedAndLeavesTheCursor) {
  struct Case {
    int col, row;
    std::string text, row0;
  };
  const Case cases[] = {
      {0, 0, "hello", "hello"},    {3, 0, "hello", "   he"}, {-2, 0, "hello", "llo  "},
      {5, 0, "hello", "     "},    {0, 1, "hello", "     "}, {0, -1, "hello", "     "},
  };
  for (const Case& c : cases) {
    FakeScreen s;
    WindowId w = s.define({10, 10, 14, 10}, Frame::NONE, 0x07);
    s.open(w);
    s.goto_xy(w, 1, 0);
    s.put_at(w, c.col, c.row, c.text);
    EXPECT_EQ(s.text_in(w, 0), c.row0) << c.col << "," << c.row;
    EXPECT_EQ(s.cursor_col(w), 1);
    EXPECT_EQ(s.byte_at(15, 10), ' ');  // nothing beyond the window
  }
}

TEST_F(FakeScreenTest, PutCenteredRoundsLeft) {
  WindowId bar = screen.define({22, 20, 56, 20}, Frame::NONE, 0x70);
  screen.open(bar);
  screen.put_centered(bar, 0, " Pelmor Version 1.0 ");
  EXPECT_EQ(screen.row_text(20).substr(29, 20), " Pelmor Version 1.0 ");
  EXPECT_EQ(screen.byte_at(28, 20), ' ');
  // Too long: starts at column 0 and is clipped.
  screen.put_centered(bar, 0, std::string(40, '#'));
  EXPECT_EQ(screen.text_in(bar, 0), std::string(35, '#'));
}

TEST_F(FakeScreenTest, CloseShowsWhatLayBeneath) {
  WindowId back = screen.define({0, 0, 79, 24}, Frame::NONE, 0x00);
  screen.open(back);
  WindowId a = screen.define({5, 5, 30, 10}, Frame::NONE, 0x17);
  screen.open(a);
  screen.put_at(a, 0, 0, "under");
  WindowId b = screen.define({2, 4, 40, 12}, Frame::DOUBLE, 0x4E, 0x4F, "top");
  screen.open(b);
  screen.put_at(b, 0, 0, "over");
  EXPECT_EQ(screen.row_text(5).substr(3, 4), "over");
  EXPECT_EQ(screen.open_windows(), 3);

  // Bringing the lower one to the front puts it over the other.
  screen.to_front(a);
  EXPECT_EQ(screen.row_text(5).substr(5, 5), "under");
  EXPECT_EQ(screen.byte_at(2, 4), 0xC9);
  screen.to_front(b);
  EXPECT_EQ(screen.byte_at(5, 5), 'e');

  screen.close(b);
  EXPECT_EQ(screen.open_windows(), 2);
  EXPECT_EQ(screen.row_text(5).substr(5, 5), "under");
  EXPECT_EQ(screen.attr_at(5, 5), 0x17);
  EXPECT_EQ(screen.byte_at(2, 4), ' ');
  EXPECT_EQ(screen.attr_at(2, 4), 0x00);
  // A closed window is forgotten.
  EXPECT_EQ(screen.cols(b), 0);
  screen.put(b, "ignored");
  EXPECT_EQ(screen.row_text(5).substr(5, 5), "under");
}

TEST_F(FakeScreenTest, WritesToAHiddenWindowShowWhenItOpens) {
  WindowId w = screen.define({0, 0, 9, 0}, Frame::NONE, 0x07);
  screen.put(w, "early");
  EXPECT_EQ(screen.byte_at(0, 0), ' ');
  screen.open(w);
  EXPECT_EQ(screen.row_text(0).substr(0, 5), "early");
  screen.to_front(screen.define({0, 0, 9, 0}, Frame::NONE, 0x07));  // not open: no effect
  EXPECT_EQ(screen.open_windows(), 1);
}

TEST_F(FakeScreenTest, CursorFollowsTheWindowLastWrittenOrMoved) {
  WindowId typing = open_plain(80, 4);
  WindowId clock = screen.define({57, 20, 79, 20}, Frame::NONE, 0x07);
  screen.open(clock);
  EXPECT_EQ(screen.cursor_window(), NO_WINDOW);
  screen.put(typing, "abc");
  screen.put_at(clock, 14, 0, "12:00:00");  // writing at a place leaves the cursor
  EXPECT_EQ(screen.cursor_window(), typing);
  WindowId notice = screen.define({25, 7, 45, 9}, Frame::DOUBLE, 0x1F);
  screen.open(notice);
  screen.put(notice, " local echo is ON");
  EXPECT_EQ(screen.cursor_window(), notice);
  screen.close(notice);
  EXPECT_EQ(screen.cursor_window(), typing);
  screen.set_cursor_shape(CursorShape::HIDDEN);
  EXPECT_EQ(screen.cursor_shape(), CursorShape::HIDDEN);
}

}  // namespace
