#include "session/typing.h"

#include "config/settings.h"
#include "kit/keys.h"
#include "logging/window_log.h"
#include "tests/scratch_dir.h"
#include "tests/support/program_test.h"

namespace {
struct TypingTest : PortTest {
  void type(std::string_view keys) {
    for (unsigned char c : keys) typing_window.line_mode_key(c, false);
  }
  void type_autobaud(std::string_view keys) {
    for (unsigned char c : keys) typing_window.autobaud_key(c, false);
  }
  int bells() const {
    int n = 0;
    for (auto& s : speaker.segments) n += s.hz == 450;
    return n;
  }
  void SetUp() override {
    PortTest::SetUp();
    typing_window.line_mode_key(0, true);
  }
};

TEST_F(TypingTest, LineIsSentWithOneCarriageReturnAndTheMarkMovesOn) {
  echo_on = true;
  type("mycall N0CALL\r");
  EXPECT_EQ(sent_after(14), "mycall N0CALL\r");
  EXPECT_EQ(row(21).substr(0, 14), "mycall N0CALL ");
  EXPECT_EQ(row(22).substr(0, 2), "_ ");
  EXPECT_EQ(row(0).substr(0, 13), "mycall N0CALL");  // echoed
}

TEST_F(TypingTest, BackspaceEditsTheLineAndNeverGoesPastItsStart) {
  type("\b\bab\bc\r");
  EXPECT_EQ(sent_after(3), "ac\r");
  EXPECT_EQ(row(21).substr(0, 3), "ac ");
}

TEST_F(TypingTest, The79thCharacterSendsTheLineAndBeginsTheNext) {
  type(std::string(78, 'q') + "Z");
  EXPECT_EQ(sent_after(79), std::string(78, 'q') + "\r");
  EXPECT_EQ(row(22).substr(0, 3), "Z_ ");
  EXPECT_EQ(row(21).find('Z'), std::string::npos);
  type("\r");
  EXPECT_EQ(sent_after(81), std::string(78, 'q') + "\rZ\r");
}

TEST_F(TypingTest, AtTheFullLineEnterSendsItAndBackspaceEditsIt) {
  type(std::string(78, 'e') + "\r");
  EXPECT_EQ(sent_after(79), std::string(78, 'e') + "\r");
  EXPECT_EQ(row(22).substr(0, 2), "_ ");
  type(std::string(78, 'b') + "\bk");
  EXPECT_EQ(row(22).substr(0, 79), std::string(77, 'b') + "k_");
  type("\r");
  EXPECT_EQ(sent_after(158), std::string(78, 'e') + "\r" + std::string(77, 'b') + "k\r");
}

TEST_F(TypingTest, TheWindowScrollsAfterItsLastRow) {
  type("one\rtwo\rthree\rfour\r");
  EXPECT_EQ(row(21).substr(0, 3), "two");
  EXPECT_EQ(row(23).substr(0, 4), "four");
  EXPECT_EQ(row(24).substr(0, 1), "_");
}

TEST_F(TypingTest, AutobaudSendsEveryKeyAtOnce) {
  typing_window.autobaud_key(0, true);
  type_autobaud("ab\b\r");
  EXPECT_EQ(sent_after(4), "ab\b\r");
  EXPECT_EQ(row(21).substr(0, 2), "a ");
  EXPECT_EQ(row(22).substr(0, 1), "_");
}

// As the key table tells the operator: in line mode Ctrl-C waits in the line
// for Enter, in autobaud mode it goes at once.
TEST_F(TypingTest, CtrlCJoinsTheLineInLineModeAndGoesAtOnceInAutobaud) {
  type("ab\x03");
  EXPECT_EQ(row(21).substr(0, 4), "ab\x03_");
  EXPECT_TRUE(device->sent().empty());
  type("\r");
  EXPECT_EQ(sent_after(4), "ab\x03\r");
  typing_window.autobaud_key(0, true);
  type_autobaud("\x03");
  EXPECT_EQ(sent_after(5), "ab\x03\r\x03");
}

TEST_F(TypingTest, AutobaudBackspaceAtTheStartKeepsTheCountAtZero) {
  typing_window.autobaud_key(0, true);
  type_autobaud("\b\b" + std::string(78, 'x') + "y");
  EXPECT_EQ(sent_after(81), "\b\b" + std::string(78, 'x') + "y");
  EXPECT_EQ(row(21).substr(0, 78), std::string(78, 'x'));
  EXPECT_EQ(row(22).substr(0, 1), "_");
}

TEST_F(TypingTest, MarginBellRingsOnTheKeyAfterTheMargin) {
  settings.MARGINBELL = 70;
  type(std::string(70, 'm'));
  EXPECT_EQ(bells(), 0);
  type("n");
  EXPECT_EQ(bells(), 1);
  type("\r");
  EXPECT_EQ(bells(), 1);
  settings.MARGINBELL = 0;
  type(std::string(78, 'm'));
  EXPECT_EQ(bells(), 1);
}

TEST_F(TypingTest, ResetDiscardsAPartLine) {
  type("half a li");
  typing_window.line_mode_key(0, true);
  type("\r");
  EXPECT_EQ(sent_after(1), "\r");
  EXPECT_EQ(row(21).substr(0, 2), "  ");
}
// A line typed while the port is gone is neither shown nor logged as sent:
// the operator is told that nothing was sent, and the next line goes once the
// port is back.
TEST_F(TypingTest, ALineTypedWhileThePortIsGoneIsNeitherShownNorLoggedAsSent) {
  echo_on = true;
  ScratchDir dir;
  ASSERT_TRUE(window_logs.record(0).log_file.open(dir.path() + "/typed.log"));
  window_logs.record(0).flags |= LOGGING_FLAG;
  device->lose("Input/output error");
  ASSERT_TRUE(eventually([&] { return !comm.port_is_open(); }));
  type("held back\r");
  EXPECT_TRUE(comm.take_unsent());
  EXPECT_EQ(row(0).substr(0, 9), "         ");  // no echo

  std::string reason;
  ASSERT_EQ(comm.port_check(reason), PortEvent::LOST);
  clock.advance(2000);
  ASSERT_EQ(comm.port_check(reason), PortEvent::BACK);
  type("went out\r");
  EXPECT_EQ(sent_after(9), "went out\r");
  EXPECT_EQ(row(0).substr(0, 9), "went out ");
  EXPECT_FALSE(comm.take_unsent());
  ASSERT_TRUE(window_logs.record(0).log_file.close());
  window_logs.record(0).flags &= static_cast<uint8_t>(~LOGGING_FLAG);
  const std::string log = dir.read("typed.log");
  EXPECT_EQ(log.find("held back"), std::string::npos) << log;
  EXPECT_NE(log.find("went out\r\n"), std::string::npos) << log;
}

// In CHARSET UTF8 a line is kept as it goes out: a character the PC set
// lacks is typed too, a wide one takes two of the line's 78 columns, and
// Backspace takes back a whole character (a combining mark with its base).
struct Utf8TypingTest : TypingTest {
  void SetUp() override {
    settings.CHARSET = Charset::UTF8;
    TypingTest::SetUp();
  }
  void key(int k) { typing_window.line_mode_key(k, false); }
};

TEST_F(Utf8TypingTest, CharactersBeyondThePcSetGoOutAsUtf8AndBackspaceTakesAWholeOne) {
  key('a');
  key(0x94);                      // ö, as the PC set has it
  key(keys::character(0x20AC));   // €
  key(keys::character(0x4E2D));   // 中, two columns
  EXPECT_EQ(fake_screen.glyph_at(1, 21), U'ö');
  EXPECT_EQ(fake_screen.glyph_at(2, 21), U'€');
  EXPECT_EQ(fake_screen.glyph_at(3, 21), U'中');
  EXPECT_EQ(fake_screen.glyph_at(5, 21), U'_');
  key(keys::BACKSPACE);
  EXPECT_EQ(fake_screen.glyph_at(3, 21), U'_');
  key('e');
  key(keys::character(0x301));    // a combining acute on the e
  key(keys::BACKSPACE);           // takes both
  key('!');
  key(keys::ENTER);
  EXPECT_EQ(sent_after(8), "a\xC3\xB6\xE2\x82\xAC!\r");
}

TEST_F(Utf8TypingTest, WideCharactersFillTheLineByColumns) {
  for (int i = 0; i < 39; ++i) key(keys::character(0x4E2D));
  EXPECT_TRUE(device->sent().empty());
  key(keys::character(0x4E2D));   // the 79th and 80th columns: the line goes first
  std::string line;
  for (int i = 0; i < 39; ++i) line += "\xE4\xB8\xAD";
  EXPECT_EQ(sent_after(line.size() + 1), line + "\r");
  EXPECT_EQ(fake_screen.glyph_at(0, 22), U'中');
}

TEST_F(TypingTest, ACharacterTheTncsSetLacksBeepsAndIsNotTyped) {
  const size_t tones = speaker.segments.size();
  type("x");
  typing_window.line_mode_key(keys::character(0x20AC), false);
  EXPECT_GT(speaker.segments.size(), tones);
  EXPECT_EQ(row(21).substr(0, 3), "x_ ");
  type("\r");
  EXPECT_EQ(sent_after(2), "x\r");
}
}  // namespace
