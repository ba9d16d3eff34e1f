#include "config/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {
constexpr int64_t MOST = std::numeric_limits<int64_t>::max();

TEST(ReadDecimal, LeadingNumberSignedAndSaturated) {
  struct Case {
    const char* text;
    int64_t lo, hi;
    bool signs;
    bool found;
    int64_t value;
    size_t length;
  } cases[] = {
      {"9600", -MOST, MOST, true, true, 9600, 4},
      {"96OO", -MOST, MOST, true, true, 96, 2},
      {"-42 rest", -MOST, MOST, true, true, -42, 3},
      {"+7", -MOST, MOST, true, true, 7, 2},
      {"+7", 0, MOST, false, false, 0, 0},
      {"-", -MOST, MOST, true, false, 0, 0},
      {"", -MOST, MOST, true, false, 0, 0},
      {" 5", -MOST, MOST, true, false, 0, 0},
      {"99999999999999999999999", -MOST, MOST, true, true, MOST, 23},
      {"-99999999999999999999999", -MOST, MOST, true, true, -MOST, 24},
      {"70000", INT16_MIN, INT16_MAX, true, true, INT16_MAX, 5},
      {"-70000", INT16_MIN, INT16_MAX, true, true, INT16_MIN, 6},
      {"-70000", std::numeric_limits<int64_t>::min(), MOST, true, true, -70000, 6},
  };
  for (const Case& c : cases) {
    const DecimalRead r = read_decimal(c.text, c.lo, c.hi, c.signs);
    EXPECT_EQ(r.found, c.found) << c.text;
    EXPECT_EQ(r.value, c.value) << c.text;
    EXPECT_EQ(r.length, c.length) << c.text;
  }
}

TEST(ParseDecimal, DigitsAloneWithinTheRange) {
  struct Case {
    const char* text;
    bool ok;
    int64_t value;
  } cases[] = {
      {"1", true, 1},          {"115200", true, 115200}, {"0", false, 0},
      {"115201", false, 0},    {"-9600", false, 0},      {"+9600", false, 0},
      {"96OO", false, 0},      {"9600 ", false, 0},      {"", false, 0},
      {"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    int64_t value = -1;
    EXPECT_EQ(parse_decimal(c.text, 1, 115200, value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : -1) << c.text;
  }
}
}  // namespace
