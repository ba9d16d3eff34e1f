#include "tests/support/fake_console.h"

#include <gtest/gtest.h>

namespace {
TEST(FakeConsoleTest, PictureFollowsLineEndsBackspacesAndMoves) {
  FakeConsole console;
  console.print("Working....  |\xb0\xb0\xb0|\b\b\b\b\xb2");
  EXPECT_EQ(console.row_text(1), "Working....  |\xb2\xb0\xb0|");
  EXPECT_EQ(console.cursor_col(), 16);

  console.clear();
  console.goto_xy(3, 2);
  console.print("Thank you for using Pelmor.");
  console.goto_xy(1, 6);
  console.print("\n");
  EXPECT_EQ(console.row_text(1), "");
  EXPECT_EQ(console.row_text(2), "  Thank you for using Pelmor.");
  EXPECT_EQ(console.cursor_row(), 7);
  EXPECT_EQ(console.cursor_col(), 1);
  EXPECT_EQ(console.clears, 1);
  EXPECT_EQ(console.output.substr(console.output.find("[clear]")),
            "[clear][goto 3,2]Thank you for using Pelmor.[goto 1,6]\n");
}

TEST(FakeConsoleTest, WrapsAtTheRightEdgeAndScrollsAtTheBottom) {
  FakeConsole console;
  console.print("top\n");
  for (int i = 0; i < FakeConsole::ROWS - 1; ++i) console.print("\n");
  EXPECT_EQ(console.row_text(1), "");  // "top" scrolled off
  console.print(std::string(FakeConsole::COLS, 'a') + "b");
  EXPECT_EQ(console.row_text(FakeConsole::ROWS - 1), std::string(FakeConsole::COLS, 'a'));
  EXPECT_EQ(console.row_text(FakeConsole::ROWS), "b");
}
}  // namespace
