#include "screen/window_marks.h"

#include <gtest/gtest.h>

namespace {
struct MarksCase {
  const char* name;
  int shown;
  int width;
  std::vector<std::pair<int, WindowMark>> windows;
  const char* expected;
};

class WindowMarksTest : public ::testing::TestWithParam<MarksCase> {};

TEST_P(WindowMarksTest, NamesTheWindowsInTheRoomThereIs) {
  const MarksCase& c = GetParam();
  WindowMark marks[MARKED_WINDOWS] = {};
  for (const auto& [n, m] : c.windows) marks[n] = m;
  const std::string text = window_marks(marks, c.shown, c.width);
  EXPECT_EQ(text, c.expected);
  EXPECT_LE(static_cast<int>(text.size()), c.width);
}

const WindowMark B{"N0BBB", true, false};
const WindowMark C_UNSEEN{"N0CCC-15", true, true};
const WindowMark GONE{"N0DDD", false, false};
const WindowMark GONE_UNSEEN{"N0DDD", false, true};

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowMarksTest,
    ::testing::Values(
        MarksCase{"NoLinkNoMarks", 0, 35, {{4, GONE}, {0, {"", false, true}}}, ""},
        MarksCase{"CommandWindowShown", 0, 35, {{2, B}, {3, C_UNSEEN}}, "[0] 2:N0BBB 3:N0CCC-15*"},
        MarksCase{"StreamShownCommandUnseen", 2, 35, {{0, {"", false, true}}, {2, B}}, "0* [2:N0BBB]"},
        MarksCase{"AnEndedLinkShownOrUnseenStays", 4, 35, {{2, B}, {4, GONE}, {5, GONE_UNSEEN}, {6, GONE}},
                  "0 2:N0BBB [4:N0DDD] 5:N0DDD*"},
        MarksCase{"TooWideTheShownCallOnly", 3, 35,
                  {{1, B}, {2, B}, {3, C_UNSEEN}, {4, B}, {5, B}},
                  "0 1 2 [3:N0CCC-15*] 4 5"},
        MarksCase{"NineStreamsNumbersOnly", 9, 35,
                  {{1, C_UNSEEN}, {2, C_UNSEEN}, {3, C_UNSEEN}, {4, C_UNSEEN}, {5, C_UNSEEN}, {6, C_UNSEEN},
                   {7, C_UNSEEN}, {8, C_UNSEEN}, {9, C_UNSEEN}, {0, {"", false, true}}},
                  "0* 1* 2* 3* 4* 5* 6* 7* 8* [9*]"},
        MarksCase{"AWideBarTakesEveryCall", 1, 80, {{1, B}, {2, C_UNSEEN}, {3, B}, {4, B}, {5, B}},
                  "0 [1:N0BBB] 2:N0CCC-15* 3:N0BBB 4:N0BBB 5:N0BBB"}),
    [](const auto& info) { return std::string(info.param.name); });
}  // namespace
