/*
 * Checks the word helpers against literal inputs, among them empty text, bytes above ASCII, a
 * custom set of blanks, and abbreviations just below, at and beyond their permitted lengths.
 */
#include "tnc/command_words.h"

#include <gtest/gtest.h>

namespace tnc {
namespace {

TEST(CommandWords, UpperTouchesOnlyLetters) {
  EXPECT_EQ(command_upper("k1abc-7 via wide1"), "K1ABC-7 VIA WIDE1");
  EXPECT_EQ(command_upper(""), "");
  EXPECT_EQ(command_upper("\xe9t\xe9"), "\xe9T\xe9");  // bytes above ASCII stay as they are
}

TEST(CommandWords, TrimRemovesOnlyTheGivenBlanks) {
  EXPECT_EQ(command_trim("  \tmycall K1ABC \t "), "mycall K1ABC");
  EXPECT_EQ(command_trim(" \t "), "");
  EXPECT_EQ(command_trim(""), "");
  EXPECT_EQ(command_trim("a b"), "a b");  // blanks inside stay
  // With a space as the sole blank, the outer tabs stop the trim at once, so the spaces inside
  // them stay too.
  EXPECT_EQ(command_trim("\t x \t", " "), "\t x \t");
  EXPECT_EQ(command_trim("  x\t ", " "), "x\t");
}

TEST(CommandWords, MatchesFromTheCapitalsUpToTheWholeName) {
  struct Case {
    std::string_view word, name;
    bool matches;
  };
  // "MX" is long enough but fails the prefix comparison; "MYCALLS" fails on length before any
  // comparison, and an empty word fails even against an empty name.
  const Case cases[] = {
      {"MY", "MYcall", true},      {"my", "MYcall", true},      {"mYcA", "MYcall", true},
      {"MYCALL", "MYcall", true},  {"M", "MYcall", false},      {"MYCALLS", "MYcall", false},
      {"MX", "MYcall", false},     {"CONV", "CONVerse", true},  {"CON", "CONVerse", false},
      {"k", "K", true},            {"KK", "K", false},          {"?", "?", true},
      {"", "?", false},            {"", "Connect", false},      {"c", "Connect", true},
      {"h", "help", true},         {"", "", false},             {"TXT", "TXTail", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(command_matches(c.word, c.name), c.matches) << "'" << c.word << "' as '" << c.name << "'";
}

}  // namespace
}  // namespace tnc
