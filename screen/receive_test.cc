#include "screen/receive.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "logging/window_log.h"
#include "session/receive_pump.h"
#include "tests/support/program_test.h"

namespace {
struct ReceiveTest : ProgramTest {
  void SetUp() override {
    ProgramTest::SetUp();
    build_layout();
  }
  void feed(std::string_view bytes) {
    for (unsigned char c : bytes) pump.pump_received_entry(c);
  }
  std::vector<std::string> stored_lines() {
    WindowRecord& rec = layout.records[0];
    std::vector<std::string> lines;
    for (int i = 0; i < rec.current_line; ++i) lines.push_back(rec.lines.line(i));
    return lines;
  }
  // Logging into a temporary file.
  std::string log_path;
  LogFile* start_log() {
    char name[] = "/tmp/pelmor-receive-log-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    close(fd);
    log_path = name;
    EXPECT_TRUE(window_logs.record(0).log_file.open(log_path));
    window_logs.record(0).flags |= LOGGING_FLAG;
    return &window_logs.record(0).log_file;
  }
  void TearDown() override {
    ProgramTest::TearDown();
    if (!log_path.empty()) std::remove(log_path.c_str());
  }
  // What the log holds, its CR LF line ends read back as line feeds.
  std::string contents(LogFile* log) {
    EXPECT_TRUE(log->flush());
    std::string s;
    FILE* f = fopen(log_path.c_str(), "rb");
    if (!f) return s;
    for (int c; (c = fgetc(f)) != EOF;) s += static_cast<char>(c);
    fclose(f);
    std::string text;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
        text += '\n';
        ++i;
        continue;
      }
      EXPECT_NE(s[i], '\n') << "a line feed without its CR at " << i;
      text += s[i];
    }
    return text;
  }
  // Beeps of received bells: begun, never waited for.
  int beeps() const {
    int n = 0;
    for (auto& s : speaker.started) n += s.hz == 500 && s.ms == 200;
    return n;
  }
};

TEST_F(ReceiveTest, LongLineBreaksAfter79ColumnsOnScreenAndIsStoredWhole) {
  LogFile* log = start_log();
  std::string line(100, 'x');
  for (int i = 0; i < 100; ++i) line[i] = static_cast<char>('A' + i % 26);
  feed(line + "\r");
  EXPECT_EQ(row(0).substr(0, 79), line.substr(0, 79));
  EXPECT_EQ(row(0)[79], ' ');
  EXPECT_EQ(row(1).substr(0, 21), line.substr(79));
  EXPECT_EQ(stored_lines(), std::vector<std::string>{line});
  EXPECT_EQ(contents(log), "\n*******  And thus did speak YOUR TNC  ********\n" + line + "\n");
}

// Beyond CAPWIDTH a line goes on in the next one of the store; the screen
// breaks at its own width all the same.
TEST_F(ReceiveTest, ALineLongerThanCapwidthGoesOnInTheNextStoredLine) {
  std::string line(300, 'x');
  for (int i = 0; i < 300; ++i) line[i] = static_cast<char>('a' + i % 26);
  feed(line + "\r");
  EXPECT_EQ(stored_lines(), (std::vector<std::string>{line.substr(0, 255), line.substr(255)}));
  for (int r = 0; r < 3; ++r) EXPECT_EQ(row(r).substr(0, 79), line.substr(79 * r, 79)) << r;
  EXPECT_EQ(row(3).substr(0, 63), line.substr(237));
}

TEST_F(ReceiveTest, CrLfIsOneLineEndAndALoneLfNothing) {
  LogFile* log = start_log();
  feed("ab\r\ncd\nef\r");
  EXPECT_EQ(row(0).substr(0, 2), "ab");
  EXPECT_EQ(row(1).substr(0, 4), "cdef");
  EXPECT_EQ(stored_lines(), (std::vector<std::string>{"ab", "cdef"}));
  EXPECT_EQ(contents(log).substr(48), "ab\ncdef\n");
}

TEST_F(ReceiveTest, EveryByteIsShownAsItsGlyphAndEscapeDoesNothing) {
  feed("\x1b[2J\x01\x10\xdb");
  EXPECT_EQ(row(0).substr(0, 7), "\x1b[2J\x01\x10\xdb");
}

TEST_F(ReceiveTest, ConnectMessageNeedsABellAndTheRightWords) {
  struct Case {
    const char* line;
    bool notice;
  } cases[] = {
      {"*** CONNECTED to W1AW\a\r", true},
      {"\a*** CONNECTED to W1AW\r", true},
      {"*** CONNECTED to W1AW\r", false},        // no bell
      {"***CONNECTED to W1AW\a\r", false},       // asterisks glued to the word
      {"**** connected TO K1ABC-5\a\r", true},   // case ignored
      {"x***y Connected To\a\r", true},          // the call may be missing
      {"*** CONNECTED W1AW\a\r", false},
  };
  for (auto c : cases) {
    receive_state = ReceiveState{};
    speaker.started.clear();
    clock.advance(1000);  // the last case's beep is over
    bool popup = false;
    std::string call;
    clock.on_wait = [&](int64_t) {
      if (row(8).find("INCOMING CONNECT") != std::string::npos) {
        popup = true;
        call = row(9).substr(21, 39);
      }
    };
    feed(c.line);
    clock.on_wait = nullptr;
    EXPECT_EQ(popup, c.notice) << c.line;
    EXPECT_EQ(beeps(), std::string_view(c.line).find('\a') != std::string_view::npos) << c.line;
    if (popup && std::string_view(c.line).find("W1AW") != std::string_view::npos) {
      EXPECT_NE(call.find("W1AW"), std::string::npos);
    }
  }
}

// Only our own link's words ring and raise the notice; a BEL in a peer's or
// the monitor's text is a glyph like any other control byte.
TEST_F(ReceiveTest, ABellOutsideOurOwnLinkMessagesIsAGlyphAndNeverRings) {
  bool popup = false;
  clock.on_wait = [&](int64_t) { popup = popup || row(8).find("INCOMING CONNECT") != std::string::npos; };
  pump.pump_window_text(0, "N0EVIL>CQ: \a*** CONNECTED to N0EVIL\r", false);
  EXPECT_EQ(row(0).substr(0, 35), "N0EVIL>CQ: \x07*** CONNECTED to N0EVIL") << row(0);
  EXPECT_EQ(beeps(), 0);
  EXPECT_FALSE(popup);
  pump.pump_window_text(0, "\a*** CONNECTED to W1AW\r", true);
  clock.on_wait = nullptr;
  EXPECT_EQ(beeps(), 1);
  EXPECT_TRUE(popup);
  EXPECT_EQ(row(1).substr(0, 3), "***") << row(1);  // our own BEL rings, never shows
}

// Anyone on the channel can send bells: they must not hold the screen.
TEST_F(ReceiveTest, BellsBeepWithoutHoldingTheTextAndNeverPileUp) {
  feed(std::string(40, '\a') + "after the bells\r");
  EXPECT_EQ(clock.now_ms(), 0);  // nothing waited for a sound
  EXPECT_EQ(row(0).substr(0, 15), "after the bells");
  EXPECT_EQ(beeps(), 1);
  EXPECT_TRUE(speaker.segments.empty());
  clock.advance(199);
  feed("\a");
  EXPECT_EQ(beeps(), 1);  // the first still sounds
  clock.advance(1);
  feed("\a");
  EXPECT_EQ(beeps(), 2);
}

TEST_F(ReceiveTest, BellIsNotShownButUsesAColumnOfTheLineBuffer) {
  feed("\a");
  EXPECT_EQ(receive_state.column, 1);
  EXPECT_STREQ(receive_state.line, "");
  EXPECT_EQ(row(0)[0], ' ');
  feed(std::string(90, 'z'));
  EXPECT_EQ(std::string(receive_state.line), std::string(79, 'z'));
  EXPECT_EQ(receive_state.column, 80);
}

TEST_F(ReceiveTest, ColumnsCountFromTheCarriageReturn) {
  feed("first\r");
  EXPECT_EQ(receive_state.column, 0);
  feed(std::string(79, 'y') + "Z");
  EXPECT_EQ(std::string(receive_state.line), std::string(79, 'y') + "Z");
}

TEST_F(ReceiveTest, HugeWordsCannotOverflowTheConnectCheck) {
  std::string line = "*** CONNECTED to " + std::string(300, 'Q');
  bool popup = false;
  clock.on_wait = [&](int64_t) { popup |= row(8).find("INCOMING CONNECT") != std::string::npos; };
  receive.check_connect(line.c_str());
  EXPECT_TRUE(popup);
  popup = false;
  receive.check_connect((std::string(500, '*') + " " + std::string(500, 'c')).c_str());
  EXPECT_FALSE(popup);
}

TEST_F(ReceiveTest, FullStoreDropsTheOldestLine) {
  windows.free_line_store(0);
  layout = Layout{};
  settings.CAPBUFF = 3;
  build_layout();
  feed("one\rtwo\rthree\rfour\r");
  EXPECT_EQ(stored_lines(), (std::vector<std::string>{"three", "four"}));
  EXPECT_EQ(layout.records[0].current_line, 2);
  feed("\r");
  EXPECT_EQ(stored_lines(), (std::vector<std::string>{"four", " "}));
}

TEST_F(ReceiveTest, EchoShowsStoresAndLogsOwnText) {
  LogFile* log = start_log();
  echo_on = true;
  feed("cmd:");
  pump.pump_local_text("mycall\x1a");
  EXPECT_EQ(row(0).substr(0, 11), "cmd:mycall\x1a");
  EXPECT_EQ(fake_screen.attr_at(4, 0), make_attr(settings.ECHOFG, settings.ECHOBG));
  EXPECT_EQ(fake_screen.attr_at(0, 0), make_attr(settings.MAINFG, settings.MAINBG));
  EXPECT_EQ(stored_lines(), (std::vector<std::string>{"cmd:mycall\x1a"}));
  feed("ok\r");
  EXPECT_EQ(contents(log),
            "\n*******  And thus did speak YOUR TNC  ********\ncmd:"
            "\n********  And thus did YOU speak  ********\nmycall[^Z]\n"
            "\n*******  And thus did speak YOUR TNC  ********\nok\n");
}

TEST_F(ReceiveTest, WithoutEchoOwnTextIsOnlyLogged) {
  LogFile* log = start_log();
  pump.pump_local_text("hello");
  EXPECT_EQ(row(0).substr(0, 5), "     ");
  EXPECT_TRUE(stored_lines().empty());
  EXPECT_EQ(contents(log), "\n********  And thus did YOU speak  ********\nhello\n");
}

// Without bells, the rows of a batch that scroll away before its end are
// only followed, not drawn: the outcome is the same.
TEST_F(ReceiveTest, TextTakenInPiecesIsShownStoredAndLoggedAsByteByByte) {
  for (bool bells : {true, false}) {
  // Every kind of byte the path treats apart, and lines at and around the
  // row's 79 columns and the store's 80, often enough to wrap the store.
  std::string text;
  for (int i = 0; i < 30; ++i) {
    text += "line " + std::to_string(i) + " plain\r\n";
    text += "lf only\nand cr lf\r\n\n\r\r";
    text += std::string(79, 'a' + i % 26) + "\r" + std::string(80, 'b') + "\r" + std::string(200, 'c') + "\r\n";
    text += std::string(bells ? "bell\a" : "no bell") + " in the middle, \x1b[2J\x01\xdb glyphs\r";
    if (i % 10 == 0) text += bells ? "*** CONNECTED to W1AW\a\r" : "*** CONNECTED to W1AW\r";
  }
  text += "a tail without its CR";
  struct Outcome {
    std::vector<std::string> rows, stored;
    std::string current, log, line;
    int beeps, column, cursor_col, cursor_row;
    bool operator==(const Outcome&) const = default;
  };
  auto run = [&](size_t piece) {
    windows.close_layout();
    layout = Layout{};
    for (WindowLog& log : window_logs.records()) log = WindowLog{};
    receive_state = ReceiveState{};
    clock.sleep_ms(1000);  // the last run's bell has died away
    speaker.segments.clear();
    speaker.started.clear();
    build_layout();
    auto* log = start_log();
    if (piece == 0) {
      for (unsigned char c : text) pump.pump_received_entry(c);
    } else {
      for (size_t at = 0; at < text.size(); at += piece)
        pump.pump_received_text(std::string_view(text).substr(at, piece));
    }
    Outcome o;
    for (int r = 0; r < 20; ++r) o.rows.push_back(row(r));
    o.stored = stored_lines();
    o.current = layout.records[0].lines.line(layout.records[0].current_line);
    o.log = contents(log);
    o.line = receive_state.line;
    o.beeps = beeps();
    o.column = receive_state.column;
    o.cursor_col = fake_screen.cursor_col(layout.records[0].window);
    o.cursor_row = fake_screen.cursor_row(layout.records[0].window);
    return o;
  };
  const Outcome bytewise = run(0);
  ASSERT_EQ(bytewise.stored.size(), 99u);  // the store is full
  EXPECT_EQ(bytewise.current, "a tail without its CR");
  EXPECT_EQ(bytewise.beeps > 0, bells);  // bells that come while one sounds are one
  for (size_t piece : {size_t(1), size_t(2), size_t(7), size_t(79), size_t(1000), size_t(4096), text.size()}) {
    const Outcome pieces = run(piece);
    EXPECT_EQ(pieces.rows, bytewise.rows) << piece << (bells ? " with bells" : "");
    EXPECT_EQ(pieces.stored, bytewise.stored) << piece;
    EXPECT_EQ(pieces.current, bytewise.current) << piece;
    EXPECT_EQ(pieces.log, bytewise.log) << piece;
    EXPECT_TRUE(pieces == bytewise) << piece;
  }
  }
}

TEST(AppendChar, StopsAtTheCapacity) {
  char s[4] = "ab";
  append_char(s, sizeof s, 'c');
  append_char(s, sizeof s, 'd');
  EXPECT_STREQ(s, "abc");
}
}  // namespace
