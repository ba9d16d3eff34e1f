#include "config/colors.h"

#include <gtest/gtest.h>

namespace {
TEST(Colors, NamesAndSlots) {
  EXPECT_EQ(color_value("black"), 0);
  EXPECT_EQ(color_value("LightGray"), 7);
  EXPECT_EQ(color_value("DARKGRAY"), 8);
  EXPECT_EQ(color_value("WHITE"), 15);
  EXPECT_EQ(color_value("LIGHT"), -1);
  EXPECT_EQ(color_value("WHITEX"), -1);
  EXPECT_EQ(color_value(""), -1);
  EXPECT_EQ(color_slot("menufirstfg"), &Settings::MENUFIRSTFG);
  EXPECT_EQ(color_slot("ENTRYKEY"), &Settings::ENTRYKEY);
  EXPECT_EQ(color_slot("MENU"), nullptr);
  EXPECT_EQ(COLOR_SLOTS.size(), 32u);
  EXPECT_EQ(COLOR_NAMES.size(), 16u);
}
}  // namespace
