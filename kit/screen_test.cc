#include "kit/screen.h"

#include <gtest/gtest.h>

#include <utility>

#include "tests/support/fake_screen.h"

namespace {
constexpr Rect SMALL = {20, 7, 60, 11};

// The handle is the one owner of its window: the window goes when the last
// place that holds it does, and never twice.
TEST(OwnedWindowTest, TheWindowGoesWithItsOwnerAndMovesWithIt) {
  FakeScreen s;
  {
    OwnedWindow a = define_window(s, SMALL, Frame::DOUBLE, 0x1E, DEFAULT_FRAME_ATTR, "title");
    ASSERT_TRUE(a.ok());
    s.open(a.id());
    EXPECT_EQ(s.open_windows(), 1);
    OwnedWindow b = std::move(a);
    EXPECT_FALSE(a.ok());
    EXPECT_EQ(a.id(), NO_WINDOW);
    EXPECT_EQ(s.open_windows(), 1);  // moved, not closed
    OwnedWindow c = define_window(s, {0, 0, 9, 2}, Frame::NONE, 0x07);
    s.open(c.id());
    const WindowId first = b.id();
    c = std::move(b);  // c's own window goes, b's is c's now
    EXPECT_EQ(s.open_windows(), 1);
    EXPECT_EQ(c.id(), first);
    EXPECT_EQ(s.row_text(7).substr(SMALL.left, 1), "\xC9");
  }
  EXPECT_EQ(s.open_windows(), 0);
  // Every slot is free again: as many windows as ever can be made.
  OwnedWindow again = define_window(s, SMALL, Frame::DOUBLE, 0x1E);
  EXPECT_TRUE(again.ok());
}

TEST(OwnedWindowTest, CloseShowsWhatLayBeneathAtOnce) {
  FakeScreen s;
  OwnedWindow under = define_window(s, {0, 0, 79, 24}, Frame::NONE, 0x07);
  s.open(under.id());
  s.put_at(under.id(), 20, 8, "beneath");
  OwnedWindow over = define_window(s, SMALL, Frame::DOUBLE, 0x1E);
  s.open(over.id());
  EXPECT_NE(s.row_text(8).substr(20, 7), "beneath");
  over.close();
  EXPECT_FALSE(over.ok());
  EXPECT_EQ(s.row_text(8).substr(20, 7), "beneath");
  over.close();  // an empty handle closes nothing
  EXPECT_EQ(s.open_windows(), 1);
}

TEST(OwnedWindowTest, AWindowThatCannotBeMadeIsAnEmptyHandle) {
  FakeScreen s;
  OwnedWindow off = define_window(s, {70, 7, 90, 11}, Frame::DOUBLE, 0x1E);
  EXPECT_FALSE(off.ok());
  EXPECT_EQ(off.id(), NO_WINDOW);
  OwnedWindow none;
  EXPECT_FALSE(none.ok());
}
}  // namespace
