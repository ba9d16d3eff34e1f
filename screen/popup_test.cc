#include "screen/popup.h"

#include "config/settings.h"
#include "tests/support/program_test.h"

namespace {
using PopupTest = ProgramTest;

// The three forms share one window: full screen unless a smaller one is
// asked for, the entry colours inside, the menu's border colours round it.
TEST_F(PopupTest, AFormIsFramedInTheMenuBorderColoursWithItsTitle) {
  settings.ENTRYKEY = 14;
  settings.ENTRYBG = 1;
  settings.MENUBDRFG = 15;
  settings.MENUBDRBG = 4;
  const struct {
    Rect asked, expected;
  } cases[] = {{FULL_SCREEN_RECT, {0, 0, 79, 24}}, {{2, 2, 77, 12}, {2, 2, 77, 12}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected.bottom);
    {
      OwnedWindow form = popups.open_form_window("< A Form >", c.asked);
      ASSERT_TRUE(form.ok());
      EXPECT_EQ(fake_screen.open_windows(), 1);
      const Rect& r = c.expected;
      EXPECT_EQ(fake_screen.attr_at(r.left, r.top), make_attr(15, 4));
      EXPECT_EQ(fake_screen.attr_at(r.right, r.bottom), make_attr(15, 4));
      EXPECT_EQ(fake_screen.attr_at(r.left + 1, r.top + 1), make_attr(14, 1));
      EXPECT_NE(row(r.top).find("< A Form >"), std::string::npos) << row(r.top);
    }
    EXPECT_EQ(fake_screen.open_windows(), 0);
  }
}

TEST_F(PopupTest, APopupIsInThePopupColoursAndGoesWithItsHandle) {
  settings.POPUPFG = 0;
  settings.POPUPBG = 7;
  {
    OwnedWindow w = popups.open_popup();
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(fake_screen.attr_at(POPUP_RECT.left + 1, POPUP_RECT.top + 1), make_attr(0, 7));
    EXPECT_EQ(fake_screen.attr_at(POPUP_RECT.left, POPUP_RECT.top), DEFAULT_FRAME_ATTR);
  }
  EXPECT_EQ(fake_screen.open_windows(), 0);
  EXPECT_FALSE(popups.open_popup({70, 7, 90, 11}).ok());
}
}  // namespace
