// Text from the TNC as the operator sees it: where it lands, that every byte is
// a glyph and never a terminal command, the bell, and the incoming-connect notice.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "kit/cp437.h"
#include "tests/pelmor_session.h"
#include "tests/wav_analysis.h"

namespace {

// Terminal palette indexes of the default colours.
constexpr int MAIN_FG = 12, MAIN_BG = 0;    // LIGHTBLUE on BLACK
constexpr int POPUP_FG = 11, POPUP_BG = 4;  // YELLOW on BLUE
constexpr int FRAME_FG = 15, FRAME_BG = 1;  // the window kit's frame: WHITE on RED

constexpr int OUTPUT_ROWS = 20;
constexpr int STATUS_ROW = 20;
constexpr int TYPING_ROW = 21;
constexpr int CLOCK_COL = 71;  // the seconds of the status row's clock

// The rows received bytes should fill from the top of an empty output window:
// every byte is its PC glyph except CR (next row), LF and BEL (nothing); a row
// holds at most 79 characters. Trailing blanks dropped, as row_text() does.
std::vector<std::string> expected_rows(std::string_view bytes) {
  std::vector<std::string> rows(1);
  int col = 0;
  for (char ch : bytes) {
    auto b = static_cast<uint8_t>(ch);
    if (b == '\n' || b == '\a') continue;
    if (b != '\r') {
      append_glyph_utf8(rows.back(), b);
      ++col;
    }
    if (b == '\r' || col >= 79) {
      rows.emplace_back();
      col = 0;
    }
  }
  for (std::string& row : rows) {
    size_t end = row.find_last_not_of(' ');
    row.erase(end == std::string::npos ? 0 : end + 1);
  }
  return rows;
}

bool same_cell(const Cell& a, const Cell& b) {
  return a.glyph == b.glyph && a.fg == b.fg && a.bg == b.bg && a.bold == b.bold && a.reverse == b.reverse &&
         a.underline == b.underline && a.blink == b.blink;
}

std::vector<Cell> cells_of_rows(TerminalUnderTest& t, int first, int last) {
  std::vector<Cell> out;
  for (int row = first; row <= last; ++row)
    for (int col = 0; col < t.cols(); ++col) out.push_back(t.cell(row, col));
  return out;
}

class Received : public ::testing::Test {
 protected:
  PelmorSession s;
  TerminalUnderTest& t() { return s.t(); }

  // The TNC sends bytes; returns once the last expected row is on screen.
  void receive(std::string_view bytes) {
    s.tnc.send(bytes);
    std::vector<std::string> rows = expected_rows(bytes);
    int last = static_cast<int>(rows.size()) - 1;
    while (last > 0 && rows[last].empty()) --last;
    ASSERT_TRUE(t().wait_until([&] { return t().row_text(last) == rows[last]; }, 5000)) << t().screen_dump();
  }

  void expect_rows(std::string_view bytes) {
    std::vector<std::string> rows = expected_rows(bytes);
    for (size_t row = 0; row < rows.size(); ++row) EXPECT_EQ(t().row_text(static_cast<int>(row)), rows[row]) << "row " << row;
  }

  // The whole notice is drawn (its last corner too), or none of it is left.
  bool notice_up() { return has_notice_text() && t().glyph(11, 60) == U'╝'; }
  bool notice_gone() { return !has_notice_text() && t().glyph(11, 60) != U'╝'; }
  bool has_notice_text() { return t().row_text(8).find("INCOMING CONNECT") != std::string::npos; }
};

TEST_F(Received, LineBreaksAtColumn79AndOnCarriageReturnOnly) {
  ASSERT_TRUE(s.start_session());
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>('A' + i % 26);
  s.tnc.send(hundred + "\r" + "one\r\ntwo\nthree\r\n\r\nfour");
  ASSERT_TRUE(t().wait_until([&] { return t().row_text(5) == "four"; })) << t().screen_dump();
  EXPECT_EQ(t().row_text(0), hundred.substr(0, 79));
  EXPECT_EQ(t().row_text(1), hundred.substr(79));
  EXPECT_EQ(t().row_text(2), "one");       // CR LF: one new row
  EXPECT_EQ(t().row_text(3), "twothree");  // a lone LF: nothing
  EXPECT_EQ(t().row_text(4), "");
  for (int col = 0; col < 4; ++col) {
    EXPECT_EQ(t().fg(5, col), MAIN_FG);
    EXPECT_EQ(t().bg(5, col), MAIN_BG);
  }
}

TEST_F(Received, EveryByteShowsAsItsPcGlyph) {
  ASSERT_TRUE(s.start_session());
  // Sixteen bytes a row; CR, LF and BEL have their own meaning and are left out.
  std::string bytes;
  for (int high = 0; high < 16; ++high) {
    for (int low = 0; low < 16; ++low) {
      int b = high * 16 + low;
      if (b != '\r' && b != '\n' && b != '\a') bytes += static_cast<char>(b);
    }
    bytes += '\r';
  }
  receive(bytes);
  expect_rows(bytes);
  // Cell by cell as well: row_text() would hide a blank standing for a glyph.
  int row = 0, col = 0;
  for (char ch : bytes) {
    auto b = static_cast<uint8_t>(ch);
    if (b == '\r') {
      ++row;
      col = 0;
      continue;
    }
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int(b));
    EXPECT_EQ(static_cast<uint32_t>(t().glyph(row, col)), static_cast<uint32_t>(cp437_glyph(b)));
    EXPECT_EQ(t().fg(row, col), MAIN_FG);
    ++col;
  }
}

TEST_F(Received, EscapeSequencesNeverReachTheTerminal) {
  ASSERT_TRUE(s.start_session());
  t().send("abc");  // half a typed line, which must survive
  ASSERT_TRUE(t().wait_for_row(TYPING_ROW, "abc_"));
  std::vector<Cell> status_and_typing = cells_of_rows(t(), STATUS_ROW, t().rows() - 1);
  const bool cursor_shown = t().cursor().visible;
  const size_t output_before = t().raw_output().size();

  // Sequences the program's own drawing may also use (cursor moves, colours)
  // are judged by the screen; the others must not appear in its output at all.
  struct Hostile {
    const char* what;
    std::string_view bytes;
    bool never_written;
  } hostile[] = {
      {"erase display", "\x1b[2J", false},
      {"cursor home", "\x1b[H", false},
      {"cursor into the status row", "\x1b[21;5H", false},
      {"cursor up", "\x1b[5A", false},
      {"SGR red on blue", "\x1b[31;44m", false},
      {"SGR 256 colours", "\x1b[38;5;196m", false},
      {"title", "\x1b]0;pwned\x07", true},
      {"title ended by ST", "\x1b]2;pwned too\x1b\\", true},
      {"hide cursor", "\x1b[?25l", false},
      {"alternate screen", "\x1b[?1049h", true},
      {"bracketed paste", "\x1b[?2004h", true},
      {"mouse reporting", "\x1b[?1000h", true},
      {"cursor report", "\x1b[6n", true},
      {"device attributes", "\x1b[c", true},
      {"scroll region", "\x1b[1;5r", false},
      {"line drawing set", "\x1b(0", false},
      {"full reset", "\x1b" "c", true},
      {"8-bit CSI", "\x9b" "2J", true},
  };
  std::string stream;
  for (const Hostile& h : hostile) stream += std::string(h.bytes) + "x";
  stream += "\r";
  receive(stream);
  expect_rows(stream);

  EXPECT_TRUE(same_cell(t().cell(0, 0), Cell{cp437_glyph(0x1B), MAIN_FG, MAIN_BG, false, false, false, false}));
  std::vector<Cell> after = cells_of_rows(t(), STATUS_ROW, t().rows() - 1);
  for (size_t i = 0; i < after.size(); ++i) {
    int row = STATUS_ROW + static_cast<int>(i) / t().cols(), col = static_cast<int>(i) % t().cols();
    Cell was = status_and_typing[i];
    if (row == STATUS_ROW && col >= CLOCK_COL) was.glyph = after[i].glyph;  // the clock runs on
    EXPECT_TRUE(same_cell(after[i], was)) << "cell " << row << "," << col << " changed";
  }

  EXPECT_EQ(t().cursor().visible, cursor_shown);

  std::string written = t().raw_output().substr(output_before);
  for (const Hostile& h : hostile) {
    if (!h.never_written) continue;
    EXPECT_EQ(written.find(h.bytes), std::string::npos) << h.what << " was passed to the terminal";
  }
  EXPECT_EQ(written.find("\x1b]"), std::string::npos) << "an operating system command was passed on";
  EXPECT_EQ(written.find('\a'), std::string::npos);
  EXPECT_EQ(written.find('\x9b'), std::string::npos);

  // Text after the storm is in the plain colours, and the keyboard got no
  // answers to the queries: Enter sends the typed line and nothing else.
  const int next_row = static_cast<int>(expected_rows(stream).size()) - 1;
  s.tnc.send("after\r");
  ASSERT_TRUE(t().wait_for_row(next_row, "after")) << t().screen_dump();
  EXPECT_EQ(t().fg(next_row, 0), MAIN_FG);
  EXPECT_EQ(t().bg(next_row, 0), MAIN_BG);
  t().send(keys::ENTER);
  ASSERT_TRUE(s.tnc.wait_for_bytes("abc\r"));
  // A later line marks the end: an answer would have come before it.
  t().send("d\r");
  ASSERT_TRUE(s.tnc.wait_for_bytes("d\r"));
  EXPECT_EQ(s.tnc.received(), "abc\rd\r");
}

TEST_F(Received, BellBeepsAndIsNotShown) {
  ASSERT_TRUE(s.start_session({.sound = "WAV sound.wav"}));
  receive("ab\acd\r");
  EXPECT_EQ(t().row_text(0), "abcd");
  wav::Sound sound;
  ASSERT_TRUE(t().wait_until([&] { return wav::read(s.dir.file("sound.wav"), &sound) && sound.ms() >= 200; }, 5000))
      << "no beep recorded";
  // The beep's tone, begun without waiting for it.
  std::vector<wav::Run> tones = wav::sound_runs(wav::runs(sound));
  ASSERT_EQ(tones.size(), 1u) << wav::describe(wav::runs(sound));
  EXPECT_NEAR(tones[0].hz, 500, 5);
  EXPECT_NEAR(tones[0].ms, 200, 3);
}

TEST_F(Received, ConnectWithBellRaisesTheNoticeUntilAKey) {
  ASSERT_TRUE(s.start_session());
  // Text under the notice, to be there again when it closes.
  std::string beneath;
  for (int row = 0; row < 12; ++row) beneath += "row " + std::to_string(row) + " " + std::string(70, 'a' + row) + "\r";
  receive(beneath);
  std::vector<Cell> under = cells_of_rows(t(), 7, 11);
  s.tnc.send("*** CONNECTED to W1AW\a\r");
  ASSERT_TRUE(t().wait_until([&] { return notice_up(); })) << t().screen_dump();

  // A double frame at columns 20-60, rows 7-11; the texts centred inside.
  EXPECT_EQ(t().glyph(7, 20), U'╔');
  EXPECT_EQ(t().glyph(7, 60), U'╗');
  EXPECT_EQ(t().glyph(11, 20), U'╚');
  EXPECT_EQ(t().glyph(11, 60), U'╝');
  EXPECT_EQ(t().fg(7, 20), FRAME_FG);
  EXPECT_EQ(t().bg(7, 20), FRAME_BG);
  struct Centred {
    int row;
    std::string_view text;
  } lines[] = {{8, "INCOMING CONNECT"}, {9, "W1AW"}};
  for (const Centred& line : lines) {
    std::u32string inside;
    for (int col = 21; col < 60; ++col) inside += t().glyph(line.row, col);
    size_t at = inside.find(std::u32string(line.text.begin(), line.text.end()));
    ASSERT_NE(at, std::string::npos) << line.text << " not inside the frame:\n" << t().screen_dump();
    int left = static_cast<int>(at), right = 39 - left - static_cast<int>(line.text.size());
    EXPECT_LE(std::abs(left - right), 1) << line.text << " is not centred";
    EXPECT_EQ(t().fg(line.row, 21 + left), POPUP_FG);
    EXPECT_EQ(t().bg(line.row, 21 + left), POPUP_BG);
  }
  EXPECT_EQ(t().bg(10, 40), POPUP_BG);

  // While the notice is up, received text waits.
  s.tnc.send("queued\r");
  t().pump(300);
  EXPECT_EQ(t().row_text(13).find("queued"), std::string::npos);

  // The alert runs four seconds unless a key ends it; that key is used up.
  t().send("z");
  ASSERT_TRUE(t().wait_until([&] { return notice_gone(); }, 3000)) << "the key did not end the alert";
  ASSERT_TRUE(t().wait_for_row(13, "queued"));
  EXPECT_EQ(t().row_text(12), "*** CONNECTED to W1AW");
  std::vector<Cell> restored = cells_of_rows(t(), 7, 11);
  for (size_t i = 0; i < restored.size(); ++i)
    EXPECT_TRUE(same_cell(restored[i], under[i])) << "cell " << 7 + i / 80 << "," << i % 80 << " not restored";
  EXPECT_EQ(t().row_text(TYPING_ROW), "_");
  t().send(keys::ENTER);
  ASSERT_TRUE(s.tnc.wait_for_bytes("\r"));
  // The line's bytes may reach the TNC before the screen shows it sent.
  EXPECT_TRUE(t().wait_for_row(TYPING_ROW + 1, "_"));
  EXPECT_EQ(t().row_text(TYPING_ROW), "");
  t().send("y\r");  // a later line marks the end of what the alert let through
  ASSERT_TRUE(s.tnc.wait_for_bytes("y\r"));
  EXPECT_EQ(s.tnc.received(), "\ry\r");
}

TEST_F(Received, ConnectNeedsTheBellAndTheWords) {
  ASSERT_TRUE(s.start_session({.sound = "WAV sound.wav"}));
  const char* no_notice[] = {
      "*** CONNECTED to W1AW\r",      // no bell
      "***CONNECTED to W1AW\a\r",     // one first word, so the second is "to"
      "*** CONNECTED with W1AW\a\r",  // wrong third word
      "** CONNECTED to W1AW\a\r",     // two asterisks only
      "*** DISCONNECTED fm W1AW\a\r",
  };
  int row = 0;
  for (const char* line : no_notice) {
    s.tnc.send(line);
    s.tnc.send("mark\r");
    ASSERT_TRUE(t().wait_for_row(row + 1, "mark")) << line << "\n" << t().screen_dump();
    EXPECT_FALSE(has_notice_text()) << line;
    row += 2;
  }
  wav::Sound sound;
  ASSERT_TRUE(wav::read(s.dir.file("sound.wav"), &sound));
  const size_t beeps_end = sound.samples.size();  // the bells of the lines above

  // Four asterisks, the words in other cases, line feeds as blanks, the bell anywhere.
  s.tnc.send("\n**** \aconnected TO\nK1ABC-7 via W1AW\r");
  ASSERT_TRUE(t().wait_until([&] { return notice_up(); }, 5000)) << t().screen_dump();
  EXPECT_NE(t().row_text(9).find("K1ABC-7"), std::string::npos) << t().screen_dump();

  // An arrow key ends the warble and is used up whole: no scrollback, no beep
  // for half a key, nothing typed.
  t().press(Key::Up);
  ASSERT_TRUE(t().wait_until([&] { return notice_gone(); }, 3000)) << "the key did not end the alert";
  // The alert ends with a tenth of a second of silence after its last tone:
  // until that is in the file, the sound thread may still be writing.
  std::vector<wav::Run> runs;
  ASSERT_TRUE(t().wait_until([&] {
    if (!wav::read(s.dir.file("sound.wav"), &sound) || sound.samples.size() <= beeps_end) return false;
    sound.samples.erase(sound.samples.begin(), sound.samples.begin() + beeps_end);
    runs = wav::runs(sound);
    return runs.size() >= 2 && !runs.back().sound && runs.back().ms >= 90;
  }, 5000)) << wav::describe(runs);
  std::vector<wav::Run> tones = wav::sound_runs(runs);
  // The line's bell (none when the bell of a line above still sounded), then
  // the warble, perhaps joined to it.
  ASSERT_GE(tones.size(), 1u) << wav::describe(runs);
  ASSERT_LE(tones.size(), 2u) << wav::describe(runs);
  EXPECT_LT(tones.back().ms, 3800) << "the warble ran its full length";
  EXPECT_FALSE(runs.back().sound);
  EXPECT_EQ(t().row_text(TYPING_ROW), "_");
  EXPECT_EQ(t().row_text(0), "*** CONNECTED to W1AW");
}

TEST_F(Received, ConnectIsJudgedOnTheFirst80ColumnsOfALine) {
  ASSERT_TRUE(s.start_session());
  auto padded = [](std::string_view words, size_t length) {
    std::string line = "***";
    line += std::string(length - line.size() - words.size(), ' ');
    return line + std::string(words);
  };
  struct Case {
    std::string line;
    std::string call;
  } cases[] = {
      {padded(" CONNECTED to K1ABCD", 80) + "\a", "K1ABCD"},   // ends in column 80
      {padded(" CONNECTED to K1ABCD", 81) + "\a", "K1ABC"},    // one past it
      {"\a" + padded(" CONNECTED to K1ABCD", 80), "K1ABC"},    // the bell takes a column
      {padded(" CONNECTED to", 80) + "K1ABCD\a", ""},
  };
  s.tnc.send("cmd:\r");  // every line after the first, too
  ASSERT_TRUE(t().wait_for_row(0, "cmd:"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    s.tnc.send(c.line + "\r");
    ASSERT_TRUE(t().wait_until([&] { return notice_up(); }, 5000)) << t().screen_dump();
    std::string inside;
    for (int col = 21; col < 60; ++col) inside += static_cast<char>(t().glyph(9, col));
    inside.erase(0, inside.find_first_not_of(' '));
    inside.erase(inside.find_last_not_of(' ') + 1);
    EXPECT_EQ(inside, c.call);
    t().send("z");
    ASSERT_TRUE(t().wait_until([&] { return notice_gone(); }, 3000));
  }
}

TEST_F(Received, OutputWindowScrollsAfterItsTwentiethRow) {
  ASSERT_TRUE(s.start_session());
  std::string status = t().row_text(STATUS_ROW);
  std::string lines;
  for (int i = 1; i <= 25; ++i) lines += "line " + std::to_string(i) + "\r";
  s.tnc.send(lines);
  // The cursor's row stays blank at the bottom; the 19 newest lines stand above it.
  ASSERT_TRUE(t().wait_for_row(OUTPUT_ROWS - 2, "line 25")) << t().screen_dump();
  for (int row = 0; row < OUTPUT_ROWS - 1; ++row) EXPECT_EQ(t().row_text(row), "line " + std::to_string(row + 7));
  EXPECT_EQ(t().row_text(OUTPUT_ROWS - 1), "");
  EXPECT_EQ(t().row_text(STATUS_ROW).substr(0, CLOCK_COL), status.substr(0, CLOCK_COL));
  EXPECT_EQ(t().row_text(TYPING_ROW), "_");
}

}  // namespace
