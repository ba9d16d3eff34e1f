/*
 * Tests the transcript reader with tables of good and bad input, checking the bytes of accepted
 * text and the exact message, line number included, for refused lines.
 */
#include "tools/tncsim/script.h"

#include <gtest/gtest.h>

namespace tncsim {
namespace {

TEST(TncScript, EscapesGiveControlBytes) {
  struct Case {
    std::string_view text;
    std::string_view bytes;  // empty with ok false: rejected
    bool ok;
  } cases[] = {
      {R"(cmd:)", "cmd:", true},
      {R"(\a*** CONNECTED to W1AW\r\n)", "\a*** CONNECTED to W1AW\r\n", true},
      {R"(\x1b[2J\e\t\b\\)", "\x1b[2J\x1b\t\b\\", true},
      {R"(\x7x)", "\x7x", true},  // one hex digit is enough
      {R"(\xb1\xB1)", "\xb1\xb1", true},
      {R"(a\0b)", std::string_view("a\0b", 3), true},
      {R"(\q)", "", false},
      {R"(end\)", "", false},
      {R"(\xg)", "", false},
  };
  for (const Case& c : cases) {
    std::string bytes;
    EXPECT_EQ(unescape(c.text, &bytes), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(bytes, c.bytes) << c.text;
    }
  }
}

TEST(TncScript, StepsKeepWaitsAndTextExactly) {
  std::vector<ScriptStep> steps;
  std::string error;
  // Six source lines give four steps, as the comment and the blank line are skipped. The CR before
  // the real line end is dropped, while the doubled backslash reaches the parser as an escape and
  // becomes a CR in the text.
  ASSERT_TRUE(parse_script("# sign-on\n\n+0 cmd:\r\n+250\n+1500  two blanks\\r\n+10 ", &steps, &error)) << error;
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0].wait_ms, 0);
  EXPECT_EQ(steps[0].text, "cmd:");
  EXPECT_EQ(steps[1].wait_ms, 250);
  EXPECT_EQ(steps[1].text, "");
  EXPECT_EQ(steps[2].wait_ms, 1500);
  // The first blank after 1500 separates and is gone; the second is text.
  EXPECT_EQ(steps[2].text, " two blanks\r");
  EXPECT_EQ(steps[3].text, "");
}

TEST(TncScript, MalformedLinesAreNamed) {
  struct Case {
    std::string_view source;
    std::string_view error;
  } cases[] = {
      {"+0 ok\nhello\n", "line 2: expected +MS TEXT"},
      {"+x text", "line 1: bad milliseconds"},
      {"+-5 text", "line 1: bad milliseconds"},
      {"+5text", "line 1: a blank must follow the milliseconds"},
      {"\n\n+5 \\z", "line 3: bad escape"},
  };
  for (const Case& c : cases) {
    std::vector<ScriptStep> steps;
    std::string error;
    EXPECT_FALSE(parse_script(c.source, &steps, &error)) << c.source;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace tncsim
