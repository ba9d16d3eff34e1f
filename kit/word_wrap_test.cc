#include "kit/word_wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::string wrapped(int width, std::vector<std::string> prints, int start_col = 0) {
  WordWrap wrap(width);
  wrap.moved_to(start_col);
  std::string out;
  for (const std::string& p : prints) wrap.feed(p, out);
  wrap.finish(out);
  return out;
}

TEST(WordWrap, BreaksAtTheBlankBeforeAWordThatWouldRunPastTheRow) {
  const struct {
    const char* what;
    int width;
    std::vector<std::string> prints;
    std::string out;
  } cases[] = {
      {"fits", 20, {"short words here"}, "short words here"},
      {"one break", 10, {"aaaa bbbb cccc"}, "aaaa bbbb \ncccc"},
      {"a row filled exactly", 9, {"aaaa bbbb cccc"}, "aaaa bbbb\ncccc"},
      {"line ends start anew", 10, {"aaaa bbbb\ncccc dddd eeee"}, "aaaa bbbb\ncccc dddd \neeee"},
      {"a word split over two prints", 10, {"aaaa bb", "bbbbb"}, "aaaa \nbbbbbbb"},
      {"carriage return", 8, {"aaaaaa\rbb cccccc"}, "aaaaaa\rbb \ncccccc"},
      {"backspace", 8, {"aaaaaaa\b\b\bb cc"}, "aaaaaaa\b\b\bb cc"},
      {"a word wider than a row stays whole", 5, {"ab abcdefghijk xy"}, "ab \nabcdefghijk xy"},
      {"no width: untouched", 0, {std::string(100, 'a') + " b"}, std::string(100, 'a') + " b"},
      {"the design's 80-column notice on 80", 80,
       {"To get the 25th row, make the window one row taller, or start the terminal at that size."},
       "To get the 25th row, make the window one row taller, or start the terminal at \nthat size."},
  };
  for (const auto& c : cases) EXPECT_EQ(wrapped(c.width, c.prints), c.out) << c.what;
}

TEST(WordWrap, ACursorMoveSetsTheColumn) {
  EXPECT_EQ(wrapped(10, {"bbbb cccc"}, 5), "bbbb \ncccc");
  WordWrap wrap(10);
  std::string out;
  wrap.feed("aaaaaaaa", out);
  wrap.finish(out);
  wrap.moved_to(0);
  wrap.feed("bbbb cccc", out);
  wrap.finish(out);
  EXPECT_EQ(out, "aaaaaaaabbbb cccc");
}
}  // namespace
