// The local typing window from the keyboard to the TNC: line mode with its
// editing and echo, autobaud mode, the margin bell and keys outside ASCII.
#include <gtest/gtest.h>

#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "tests/pelmor_session.h"
#include "tests/wav_analysis.h"

namespace {

constexpr int STATUS_ROW = 20;
constexpr int TYPING_ROW = 21;
constexpr int LAST_ROW = 24;
constexpr int LOCAL_FG = 2, LOCAL_BG = 0;   // GREEN on BLACK
constexpr int MAIN_FG = 12;                 // LIGHTBLUE
constexpr int ECHO_FG = 11, ECHO_BG = 0;    // YELLOW on BLACK

class Typing : public ::testing::Test {
 protected:
  PelmorSession s;
  TerminalUnderTest& t() { return s.t(); }

  // Everything the TNC has got must be want: once as many bytes have come, a
  // little longer for any extra.
  void expect_sent(std::string_view want, std::source_location at = std::source_location::current()) {
    testing::ScopedTrace trace(at.file_name(), static_cast<int>(at.line()), "bytes sent to the TNC");
    for (int waited = 0; s.tnc.received().size() < want.size() && waited < 5000; waited += 50) s.tnc.read_for(50);
    s.tnc.read_for(250);
    EXPECT_EQ(s.tnc.received(), want);
  }
  void type_and_see(std::string_view keys, int row, std::string_view shown) {
    t().send(keys);
    ASSERT_TRUE(t().wait_until([&] { return t().row_text(row) == shown; }, 5000)) << "want \"" << shown << "\" in row "
                                                                             << row << "\n" << t().screen_dump();
  }
  std::vector<wav::Run> sounds_once_quiet(double at_least_ms) {
    wav::Sound sound;
    EXPECT_TRUE(t().wait_until([&] { return wav::read(s.dir.file("sound.wav"), &sound) && sound.ms() >= at_least_ms; }, 8000))
        << "only " << sound.ms() << " ms recorded";
    return wav::runs(sound);
  }
};

TEST_F(Typing, EnterSendsTheLineAndOneCarriageReturn) {
  ASSERT_TRUE(s.start_session());
  type_and_see("mycall W1AW", TYPING_ROW, "mycall W1AW_");
  t().send(keys::ENTER);
  ASSERT_TRUE(s.tnc.wait_for_bytes("mycall W1AW\r"));
  EXPECT_TRUE(t().wait_for_row(TYPING_ROW + 1, "_"));
  EXPECT_EQ(t().row_text(TYPING_ROW), "mycall W1AW");
  EXPECT_EQ(t().row_text(TYPING_ROW + 1), "_");
  EXPECT_EQ(t().fg(TYPING_ROW, 0), LOCAL_FG);
  EXPECT_EQ(t().bg(TYPING_ROW, 0), LOCAL_BG);
  EXPECT_EQ(t().row_text(0), "");  // no echo by default
  t().send(keys::ENTER);           // an empty line is a lone CR
  expect_sent("mycall W1AW\r\r");
  EXPECT_EQ(t().row_text(TYPING_ROW + 2), "_");
}

TEST_F(Typing, ControlCharactersAreTypedAsTheirGlyphs) {
  ASSERT_TRUE(s.start_session());
  type_and_see("a\x01\tb\x07", TYPING_ROW, "a☺○b•_");
  t().send(keys::ENTER);
  expect_sent("a\x01\tb\x07\r");
}

TEST_F(Typing, BackspaceEditsTheLineAndSendsNothing) {
  ASSERT_TRUE(s.start_session());
  type_and_see(keys::BACKSPACE, TYPING_ROW, "_");  // on an empty line: the mark stays at column 0
  expect_sent("");
  type_and_see("abc", TYPING_ROW, "abc_");
  type_and_see(std::string(keys::BACKSPACE) + std::string(keys::BACKSPACE), TYPING_ROW, "a_");
  type_and_see("d", TYPING_ROW, "ad_");
  expect_sent("");
  t().send(keys::ENTER);
  expect_sent("ad\r");
}

TEST_F(Typing, TheMarkStandsAtTheStartOfTheTypingWindowBeforeAnyKey) {
  ASSERT_TRUE(s.start_session());
  EXPECT_EQ(t().row_text(TYPING_ROW), "_");
}

TEST_F(Typing, TheKeyAfter78CharactersSendsTheLineAndBeginsTheNext) {
  ASSERT_TRUE(s.start_session());
  std::string line;
  for (int i = 0; i < 78; ++i) line += static_cast<char>('a' + i % 26);
  // A pasted paragraph: nothing is lost at the wrap.
  type_and_see(line + "Zq", TYPING_ROW + 1, "Zq_");
  EXPECT_EQ(t().row_text(TYPING_ROW), line);
  expect_sent(line + "\r");
  t().send(keys::ENTER);
  expect_sent(line + "\r" + "Zq\r");
}

TEST_F(Typing, TypingWindowScrollsAfterItsFourthRow) {
  ASSERT_TRUE(s.start_session());
  std::string status = t().row_text(STATUS_ROW).substr(0, 57);  // up to the clock
  for (const char* word : {"one", "two", "three", "four", "five"}) t().send(std::string(word) + "\r");
  ASSERT_TRUE(s.tnc.wait_for_bytes("one\rtwo\rthree\rfour\rfive\r"));
  ASSERT_TRUE(t().wait_until([&] { return t().row_text(TYPING_ROW + 2) == "five"; })) << t().screen_dump();
  std::vector<std::string> rows = {"three", "four", "five", "_"};
  for (int row = TYPING_ROW; row <= LAST_ROW; ++row) EXPECT_EQ(t().row_text(row), rows[row - TYPING_ROW]);
  EXPECT_EQ(t().row_text(STATUS_ROW).substr(0, 57), status);
  EXPECT_EQ(t().row_text(19), "");
}

// The echo continues the TNC's prompt in the echo colours; the prompt keeps the main colours.
void expect_echo(TerminalUnderTest& t, int row, std::string_view prompt, std::string_view text) {
  ASSERT_TRUE(t.wait_for_row(row, std::string(prompt) + std::string(text))) << t.screen_dump();
  if (!prompt.empty()) {
    EXPECT_EQ(t.fg(row, 0), MAIN_FG);
  }
  for (size_t i = 0; i < text.size(); ++i) {
    int col = static_cast<int>(prompt.size() + i);
    EXPECT_EQ(t.fg(row, col), ECHO_FG) << "column " << col;
    EXPECT_EQ(t.bg(row, col), ECHO_BG) << "column " << col;
  }
}

void toggle_echo(TerminalUnderTest& t, std::string_view notice) {
  t.send(keys::alt('e'));
  ASSERT_TRUE(t.wait_for_text(notice)) << t.screen_dump();
  ASSERT_TRUE(t.wait_until([&] { return t.row_text(8).find(notice) == std::string::npos; }, 4000));
}

// Laid out again by a resize, the output window draws the echo in its colours
// again, behind the prompt in the main colours.
TEST_F(Typing, TheEchoKeepsItsColoursThroughAResize) {
  ASSERT_TRUE(s.start_session({.config = "NORMALECHO 1\n"}));
  s.tnc.send("received\r\ncmd:");
  ASSERT_TRUE(t().wait_for_row(1, "cmd:"));
  t().send("mycall W1AW\r");
  expect_echo(t(), 1, "cmd:", "mycall W1AW");
  expect_sent("mycall W1AW\r");
  t().resize({40, 120});
  ASSERT_TRUE(t().wait_for_row(35, "Pelmor Version 1.0")) << t().screen_dump();
  ASSERT_TRUE(t().wait_for_row(0, "received")) << t().screen_dump();
  EXPECT_EQ(t().fg(0, 0), MAIN_FG);
  expect_echo(t(), 1, "cmd:", "mycall W1AW");
}

TEST_F(Typing, NormalEchoShowsTheSentLineBehindThePrompt) {
  ASSERT_TRUE(s.start_session({.config = "NORMALECHO 1\n"}));
  s.tnc.send("cmd:");
  ASSERT_TRUE(t().wait_for_row(0, "cmd:"));
  t().send("mycall W1AW\r");
  expect_echo(t(), 0, "cmd:", "mycall W1AW");
  expect_sent("mycall W1AW\r");

  // Off: sent, not shown; the TNC's next prompt lands on the row the echo opened.
  toggle_echo(t(), "local echo is OFF");
  s.tnc.send("cmd:");
  ASSERT_TRUE(t().wait_for_row(1, "cmd:"));
  t().send("k\r");
  expect_sent("mycall W1AW\rk\r");
  // A key typed after Enter shows once the line was sent, and echoed if it were.
  type_and_see("z", TYPING_ROW + 2, "z_");
  EXPECT_EQ(t().row_text(1), "cmd:");
  type_and_see(keys::BACKSPACE, TYPING_ROW + 2, "_");

  toggle_echo(t(), "local echo is ON");
  t().send("d\r");
  expect_echo(t(), 1, "cmd:", "d");

  // A long echo wraps at the window's edge, column 80, not where TNC text breaks.
  std::string line;
  for (int i = 0; i < 78; ++i) line += static_cast<char>('a' + i % 26);
  s.tnc.send("cmd:");
  ASSERT_TRUE(t().wait_for_row(2, "cmd:"));
  t().send(line);
  t().send(keys::ENTER);
  expect_echo(t(), 2, "cmd:", line.substr(0, 76));
  expect_echo(t(), 3, "", line.substr(76));
  s.tnc.send("cmd:");
  EXPECT_TRUE(t().wait_for_row(4, "cmd:")) << t().screen_dump();
}

TEST_F(Typing, EchoIsOffByDefaultUntilAltE) {
  ASSERT_TRUE(s.start_session());
  s.tnc.send("cmd:");
  ASSERT_TRUE(t().wait_for_row(0, "cmd:"));
  t().send("k\r");
  expect_sent("k\r");
  type_and_see("z", TYPING_ROW + 1, "z_");  // after the line's echo, were there one
  EXPECT_EQ(t().row_text(0), "cmd:");
  type_and_see(keys::BACKSPACE, TYPING_ROW + 1, "_");
  toggle_echo(t(), "local echo is ON");
  t().send("d\r");
  expect_echo(t(), 0, "cmd:", "d");
}

TEST_F(Typing, AutobaudSendsEveryKeyAtOnce) {
  // With echo on, to show that nothing typed here is echoed.
  ASSERT_TRUE(s.start_session({.config = "NORMALECHO 1\n"}));
  type_and_see(keys::alt('a'), TYPING_ROW, "_");
  type_and_see("a", TYPING_ROW, "a_");
  ASSERT_TRUE(s.tnc.wait_for_bytes("a"));
  type_and_see("b", TYPING_ROW, "ab_");
  type_and_see(keys::BACKSPACE, TYPING_ROW, "a_");
  t().send(keys::ENTER);
  EXPECT_TRUE(t().wait_for_row(TYPING_ROW + 1, "_"));
  EXPECT_EQ(t().row_text(TYPING_ROW), "a");
  expect_sent("ab\x08\r");
  EXPECT_EQ(t().row_text(0), "");
}

TEST_F(Typing, AutobaudRowBreaksAfter78KeysWithoutShowingThe79th) {
  ASSERT_TRUE(s.start_session());
  type_and_see(keys::alt('a'), TYPING_ROW, "_");
  type_and_see(keys::BACKSPACE, TYPING_ROW, "_");  // the count stays at 0
  std::string keys78;
  for (int i = 0; i < 78; ++i) keys78 += static_cast<char>('a' + i % 26);
  type_and_see(keys78, TYPING_ROW, keys78 + "_");
  type_and_see("Z", TYPING_ROW + 1, "_");
  EXPECT_EQ(t().row_text(TYPING_ROW), keys78);
  expect_sent("\x08" + keys78 + "Z");
}

TEST_F(Typing, AltAInTheMiddleOfALineDiscardsIt) {
  ASSERT_TRUE(s.start_session());
  type_and_see("abc", TYPING_ROW, "abc_");
  type_and_see(keys::alt('a'), TYPING_ROW, "_");  // into autobaud mode: a fresh row
  type_and_see(keys::alt('a'), TYPING_ROW, "_");  // and back to line mode
  expect_sent("");
  type_and_see("x", TYPING_ROW, "x_");
  t().send(keys::ENTER);
  expect_sent("x\r");
}

TEST_F(Typing, MarginBellRingsForTheKeyPastTheMargin) {
  ASSERT_TRUE(s.start_session({.config = "MARGINBELL 10\n", .sound = "WAV sound.wav"}));
  type_and_see("abcdefghij", TYPING_ROW, "abcdefghij_");
  // No later marker shows in the file; the count of runs at the end proves
  // it too.
  ASSERT_TRUE(t().wait_quiet());
  wav::Sound before;
  ASSERT_TRUE(wav::read(s.dir.file("sound.wav"), &before));
  EXPECT_TRUE(before.samples.empty()) << "rang before the margin";
  // The test comes before the key: Backspace at the margin rings too, the key
  // that brings the line back to the margin does not, the next one does.
  type_and_see(keys::BACKSPACE, TYPING_ROW, "abcdefghi_");
  type_and_see("k", TYPING_ROW, "abcdefghik_");
  type_and_see("l", TYPING_ROW, "abcdefghikl_");
  t().send(keys::ENTER);
  expect_sent("abcdefghikl\r");
  std::vector<wav::Run> runs = sounds_once_quiet(2 * 250);
  ASSERT_EQ(runs.size(), 4u) << wav::describe(runs);
  for (size_t i = 0; i < runs.size(); i += 2) {
    EXPECT_TRUE(runs[i].sound);
    EXPECT_NEAR(runs[i].hz, 450, 5);
    EXPECT_NEAR(runs[i].ms, 200, 3);
    EXPECT_FALSE(runs[i + 1].sound);
    EXPECT_NEAR(runs[i + 1].ms, 50, 3);
  }
}

TEST_F(Typing, KeysOutsideAsciiGoOutAsPcBytesOrBeep) {
  ASSERT_TRUE(s.start_session({.sound = "WAV sound.wav"}));
  struct Case {
    const char* typed;   // UTF-8 from the terminal
    const char* sent;    // its PC character-set byte; empty: refused
    const char* shown;
  } cases[] = {
      {"é", "\x82", "é"},
      {"ü", "\x81", "ü"},
      {"½", "\xab", "½"},
      {"░", "\xb0", "░"},
      {"€", "", ""},  // not in the PC character set
  };
  std::string expected;
  int refused = 0;
  int row = TYPING_ROW;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    type_and_see(std::string(c.typed) + "x", row, std::string(c.shown) + "x_");
    t().send(keys::ENTER);
    expected += std::string(c.sent) + "x\r";
    ASSERT_TRUE(s.tnc.wait_for_bytes(std::string(c.sent) + "x\r"));
    row = std::min(row + 1, LAST_ROW);
    if (!*c.sent) ++refused;
  }
  expect_sent(expected);
  std::vector<wav::Run> runs = sounds_once_quiet(refused * 300.0);
  std::vector<wav::Run> beeps = wav::sound_runs(runs);
  ASSERT_EQ(static_cast<int>(beeps.size()), refused) << wav::describe(runs);
  for (const wav::Run& beep : beeps) {
    EXPECT_NEAR(beep.hz, 500, 5);
    EXPECT_NEAR(beep.ms, 200, 3);
  }
}

// xterm's Meta without metaSendsEscape sets the eighth bit: asked for ESC
// while the program runs, the terminal's own mode given back at the end; and
// under a locale that is not UTF-8 the eighth-bit byte is read as Meta too.
TEST_F(Typing, MetaKeysWorkEitherWayAnXtermSendsThem) {
  ASSERT_TRUE(s.start_session({.env = {"LC_ALL=C"}}));
  EXPECT_NE(t().raw_output().find("\x1b[?1036s\x1b[?1036h"), std::string::npos) << "Meta not asked to send ESC";
  t().send("\xe9");  // Meta-i, eighth bit set
  ASSERT_TRUE(t().wait_for_row(3, "A terminal for a packet-radio TNC on a serial port.")) << t().screen_dump();
  t().send(" ");
  ASSERT_TRUE(t().wait_until([&] { return t().row_text(3).find("A terminal for") == std::string::npos; }))
      << t().screen_dump();
  t().send(keys::alt('i'));  // Meta-i as ESC i
  ASSERT_TRUE(t().wait_for_row(3, "A terminal for a packet-radio TNC on a serial port.")) << t().screen_dump();
  t().send(" ");
  const size_t before_exit = t().raw_output().size();
  EXPECT_EQ(s.exit_program(), 0);
  EXPECT_NE(t().raw_output().find("\x1b[?1036r", before_exit), std::string::npos) << "the mode was not given back";
}

}  // namespace
