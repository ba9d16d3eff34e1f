#include "config/text_case.h"

#include <gtest/gtest.h>

namespace {
TEST(TextCaseTest, WordsAndPrefixesMatchWhateverTheirCase) {
  struct Case {
    std::string_view a, b;
    bool same, prefix;
  } cases[] = {
      {"LightCyan", "LIGHTCYAN", true, true},
      {"mainfg", "MAINFG", true, true},
      {"MAINFG:", "MAINFG", false, true},
      {"MAIN", "MAINFG", false, false},
      {"", "", true, true},
      {"\xE9", "\xC9", false, false},  // beyond ASCII nothing is folded
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_ignoring_case(c.a, c.b), c.same) << c.a << " " << c.b;
    EXPECT_EQ(starts_with_ignoring_case(c.a, c.b), c.prefix) << c.a << " " << c.b;
  }
}
}  // namespace
