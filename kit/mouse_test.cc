#include "kit/mouse.h"

#include <gtest/gtest.h>

#include "tests/support/fake_screen.h"
#include "kit/platform.h"

namespace {
TEST(MouseClicksTest, NestedGuardsSwitchOnceAndOnlyWhereAMouseReports) {
  FakeScreen fake_screen;
  Platform platform;
  platform.screen = &fake_screen;
  {
    MouseClicks outer(platform);
    EXPECT_EQ(fake_screen.mouse_switches, 0);
  }
  fake_screen.mouse = true;
  {
    MouseClicks outer(platform);
    EXPECT_TRUE(fake_screen.mouse_reporting);
    {
      MouseClicks inner(platform);
    }
    EXPECT_TRUE(fake_screen.mouse_reporting);
  }
  EXPECT_FALSE(fake_screen.mouse_reporting);
  EXPECT_EQ(fake_screen.mouse_switches, 2);
  platform = Platform{};
  MouseClicks without_a_screen(platform);
  EXPECT_FALSE(mouse_present(platform));
}
}  // namespace
