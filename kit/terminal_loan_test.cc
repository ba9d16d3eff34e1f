#include "kit/terminal_loan.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/fake_console.h"
#include "tests/support/fake_keyboard.h"
#include "tests/support/fake_screen.h"
#include "kit/platform.h"
#include "tests/support/wait_kit.h"

namespace {
struct TerminalLoanTest : ::testing::Test, WaitKit {
  FakeKeyboard keyboard;
  FakeScreen fake_screen;
  FakeConsole console;
  void SetUp() override {
    platform.keyboard = &keyboard;
    platform.screen = &fake_screen;
    platform.console = &console;
  }
  void TearDown() override { platform = Platform{}; }
};

TEST_F(TerminalLoanTest, IsGivenUpDrawnAndTakenBackWholeHoweverTheBorrowerEnds) {
  EXPECT_THROW(
      {
        TerminalLoan loan(platform);
        EXPECT_TRUE(keyboard.suspended);
        EXPECT_EQ(fake_screen.suspends, 1);
        EXPECT_EQ(fake_screen.flushes, 1);  // what was pending drawn first
        EXPECT_EQ(fake_screen.redraws, 0);
        throw std::runtime_error("the child could not start");
      },
      std::runtime_error);
  EXPECT_FALSE(keyboard.suspended);
  EXPECT_EQ(fake_screen.redraws, 1);
}

TEST_F(TerminalLoanTest, TheKeyboardComesBackEarlyWhileTheScreenStaysLent) {
  {
    TerminalLoan loan(platform);
    loan.take_keyboard_back();
    EXPECT_FALSE(keyboard.suspended);
    EXPECT_EQ(fake_screen.suspends, 1);
    EXPECT_EQ(fake_screen.redraws, 0);
  }
  EXPECT_FALSE(keyboard.suspended);
  EXPECT_EQ(fake_screen.redraws, 1);
}
}  // namespace
