// CHARSET: received bytes as UTF-8 (with the PC glyphs as the fallback), as
// PC glyphs, or as ISO 8859-1, on the terminal and in the viewer; typed text
// out in the same character set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pelmor_session.h"

namespace {

struct Line {
  std::vector<std::string> reads;  // sent one after the other, each shown before the next
  const char* utf8;                // the row in CHARSET UTF8
  const char* cp437;               // and in CP437
};

const std::vector<Line> LINES = {
    {{"\xC3\xB6\xE2\x82\xAC ok"}, "ö€ ok", "├╢Γé¼ ok"},
    {{"a\xC3", "\xB6" "b"}, "aöb", "a├╢b"},
    {{"\xE4\xB8\xAD" "x"}, "中x", "Σ╕¡x"},
    {{"e\xCC\x81x"}, "e\u0301x", "e╠üx"},
    {{"\xC2\x9B" "2J"}, "┬¢2J", "┬¢2J"},
    {{"\xC3(\x80"}, "├(Ç", "├(Ç"},
    {{"\x01\x1B[1m"}, "☺←[1m", "☺←[1m"},
};

// Each line on a row of its own from row 0.
void send_lines(PelmorSession& s, bool utf8) {
  TerminalUnderTest& t = s.t();
  int row = 0;
  for (const Line& line : LINES) {
    for (size_t i = 0; i < line.reads.size(); ++i) {
      s.tnc.send(line.reads[i]);
      // Shown before the rest is sent: the rest comes in a read of its own.
      if (i + 1 < line.reads.size()) {
        ASSERT_TRUE(t.wait_until([&] { return !t.row_text(row).empty(); })) << t.screen_dump();
        t.wait_quiet(100);
      }
    }
    s.tnc.send("\r\n");
    ASSERT_TRUE(t.wait_for_row(row, utf8 ? line.utf8 : line.cp437)) << t.screen_dump();
    ++row;
  }
}

TEST(Charset, Utf8ShowsCharactersAndEveryOtherByteAsItsGlyph) {
  PelmorSession s;
  ASSERT_TRUE(s.start_session({.config = "CHARSET UTF8\n"}));
  TerminalUnderTest& t = s.t();
  send_lines(s, true);
  for (size_t r = 0; r < LINES.size(); ++r) EXPECT_EQ(t.row_text(static_cast<int>(r)), LINES[r].utf8) << r;
  // The wide one takes two columns, the mark none.
  EXPECT_EQ(t.glyph(2, 0), U'中');
  EXPECT_EQ(t.glyph(2, 2), U'x');
  EXPECT_EQ(t.glyph(3, 1), U'x');
  EXPECT_EQ(t.cursor().col, 0);

  // A wide character with one column left before the break begins the next row.
  s.tnc.send(std::string(78, 'w') + "\xE4\xB8\xAD" "z\r\n");
  ASSERT_TRUE(t.wait_for_row(8, "中z")) << t.screen_dump();
  EXPECT_EQ(t.row_text(7), std::string(78, 'w'));

  // The viewer reads its lines the same way.
  t.press(Key::Up);
  ASSERT_TRUE(t.wait_for_row(20, "SCROLLBACK")) << t.screen_dump();
  EXPECT_EQ(t.row_text(0), LINES[0].utf8) << t.screen_dump();
  EXPECT_EQ(t.row_text(2), LINES[2].utf8);
  EXPECT_EQ(t.row_text(3), LINES[3].utf8);
  t.send(keys::ESC);
  ASSERT_TRUE(t.wait_for_row(20, "Pelmor Version 1.0")) << t.screen_dump();

  // Typed UTF-8 goes out as UTF-8, and its echo reads the same.
  t.send("\xC3\xB6k\r");
  EXPECT_TRUE(s.tnc.wait_for_bytes("\xC3\xB6k\r")) << s.tnc.received();
  // So do characters the PC set lacks, a wide one too; the typing window
  // shows them as typed.
  t.send("\xE2\x82\xAC\xC5\x82\xE4\xB8\xAD!");
  ASSERT_TRUE(t.wait_for_text("€ł中!_")) << t.screen_dump();
  t.send("\b\b?");
  ASSERT_TRUE(t.wait_for_text("€ł?_")) << t.screen_dump();
  t.send("\r");
  EXPECT_TRUE(s.tnc.wait_for_bytes("\xE2\x82\xAC\xC5\x82?\r")) << s.tnc.received();
}

TEST(Charset, Cp437ShowsEveryByteAsItsGlyph) {
  PelmorSession s;
  ASSERT_TRUE(s.start_session());
  TerminalUnderTest& t = s.t();
  send_lines(s, false);
  for (size_t r = 0; r < LINES.size(); ++r) EXPECT_EQ(t.row_text(static_cast<int>(r)), LINES[r].cp437) << r;
  // A character the PC set lacks has no byte to go as: it beeps, and the
  // line goes on without it.
  t.send("\xC3\xB6\xE2\x82\xACk\r");
  EXPECT_TRUE(s.tnc.wait_for_bytes("\x94k\r")) << s.tnc.received();
}

TEST(Charset, Latin1ShowsIso8859TheControlsAsGlyphs) {
  PelmorSession s;
  ASSERT_TRUE(s.start_session({.config = "CHARSET LATIN1\n"}));
  TerminalUnderTest& t = s.t();
  s.tnc.send("gr\xFC\xDF \xA9\x85\x01\r\n");
  ASSERT_TRUE(t.wait_for_row(0, "grüß ©à☺")) << t.screen_dump();
  // ö is in the PC set, Ø is not: both go as their 8859-1 bytes.
  t.send("\xC3\xB6\xC3\x98\r");
  EXPECT_TRUE(s.tnc.wait_for_bytes("\xF6\xD8\r")) << s.tnc.received();
}

}  // namespace
