#include "config/words.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// The gaps are those of scanf's "%s" in the C locale: received lines and key
// definitions are split by them alike.
TEST(Words, AnyRunOfWhiteSpaceSeparates) {
  const std::string text = " \t*** CONNECTED\r\nto\v\fW1AW-3  ";
  EXPECT_EQ(nth_word(text, 0), "***");
  EXPECT_EQ(nth_word(text, 1), "CONNECTED");
  EXPECT_EQ(nth_word(text, 2), "to");
  EXPECT_EQ(nth_word(text, 3), "W1AW-3");
  EXPECT_EQ(nth_word(text, 4), "");
  EXPECT_EQ(count_words(text, 10), 4);
  EXPECT_EQ(count_words(text, 2), 2);
  for (int c = 0; c < 256; ++c)
    EXPECT_EQ(is_word_gap(static_cast<char>(c)), c == ' ' || (c >= '\t' && c <= '\r')) << c;
}

TEST(Words, EndIsJustAfterTheWordAndGapsCanBeChosen) {
  size_t end = 0;
  EXPECT_EQ(nth_word("KEY:  value\tx", 1, &end), "value");
  EXPECT_EQ(end, 11u);
  auto blank_only = [](char c) { return c == ' '; };
  EXPECT_EQ(nth_word("a\tb c", 0, nullptr, blank_only), "a\tb");
  EXPECT_EQ(nth_word("", 0, &end), "");
  EXPECT_EQ(end, 0u);
}
}  // namespace
