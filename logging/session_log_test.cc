#include "logging/session_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kit/keys.h"
#include "logging/window_log.h"
#include "session/receive_pump.h"
#include "tests/support/program_test.h"

namespace {
namespace fs = std::filesystem;

// In a scratch directory of its own, so that typed names land there.
struct SessionLogTest : ProgramTest {
  fs::path old_dir, dir;
  void SetUp() override {
    ProgramTest::SetUp();
    old_dir = fs::current_path();
    char name[] = "/tmp/pelmor-session-log-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
    fs::current_path(dir);
    clock.set_time_of_day({2026, 3, 5, 20, 14, 7});
    build_layout();
  }
  void TearDown() override {
    session_log.close_session_logs_quietly();
    ProgramTest::TearDown();
    fs::current_path(old_dir);
    fs::remove_all(dir);
  }
  std::string file(const char* name) {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The file with every stamp's seconds as "ss": pauses move the clock on.
  std::string stamped(const char* name) {
    std::string s = file(name);
    for (size_t at = 0; (at = s.find(" at 20:14:", at)) != std::string::npos; at += 10) s.replace(at + 10, 2, "ss");
    return s;
  }
  bool logging() const { return window_logs.record(0).flags & LOGGING_FLAG; }
  void alt_l(const char* typed) {
    keyboard.type_text(typed);
    session_log.toggle_session_log();
  }
};

constexpr const char* OPENED = "\r\nPelmor:  log opened on 05 Mar 2026 at 20:14:ss\r\n\r\n";
constexpr const char* CLOSED = "\r\nPelmor:  log closed on 05 Mar 2026 at 20:14:ss\r\n\r\n";

TEST_F(SessionLogTest, AConversationIsLoggedByteForByte) {
  alt_l("LOG.TXT\r");
  ASSERT_TRUE(logging());
  EXPECT_EQ(fake_screen.open_windows(), 5);  // the prompt is gone again
  pump.pump_local_text("first line sent");
  for (unsigned char c : std::string("first line received\r\nsecond line received\r\n")) pump.pump_received_entry(c);
  pump.pump_local_text("^Z is \x1a");
  session_log.toggle_session_log();  // closes without a prompt
  EXPECT_FALSE(logging());
  EXPECT_EQ(stamped("log.txt"), std::string(OPENED) +
                                 "\r\n********  And thus did YOU speak  ********\r\nfirst line sent\r\n"
                                 "\r\n*******  And thus did speak YOUR TNC  ********\r\n"
                                 "first line received\r\nsecond line received\r\n"
                                 "\r\n********  And thus did YOU speak  ********\r\n^Z is [^Z]\r\n" +
                                 CLOSED);
}

// What the TNC's bytes become in the log, after a line of the operator's: its
// CR ends a line, its LF and BEL are not kept, and a bell alone is no turn to speak.
TEST_F(SessionLogTest, TheTncsLineEndsAndBellsAreLoggedAsItsTurnReads) {
  using namespace std::string_literals;
  const std::string own = "\r\n********  And thus did YOU speak  ********\r\nto tnc\r\n";
  const std::string tnc = "\r\n*******  And thus did speak YOUR TNC  ********\r\n";
  const struct Case {
    std::string received, logged;
  } cases[] = {
      {"\a\a", ""},
      {"\n", tnc},
      {"a\nb\r", tnc + "ab\r\n"},
      {"\r\n\r\n", tnc + "\r\n\r\n"},
      {"ring\a\x1a" "ed\0!"s, tnc + "ring\x1a" "ed\0!"s},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "case" + std::to_string(n++) + ".log";
    alt_l((name + "\r").c_str());
    ASSERT_TRUE(logging()) << name;
    pump.pump_local_text("to tnc");
    pump.pump_received_text(c.received);
    session_log.toggle_session_log();
    EXPECT_EQ(stamped(name.c_str()), OPENED + own + c.logged + CLOSED) << name;
  }
}

TEST_F(SessionLogTest, TwiceInARowGivesTheStampsAndAReopenAppends) {
  std::string seen;
  clock.on_wait = [&](int64_t) { seen = fake_screen.row_text(8) + "|" + fake_screen.row_text(9); };
  alt_l("log.txt\r");
  EXPECT_NE(seen.find(" Now logging to:"), std::string::npos) << seen;
  EXPECT_NE(seen.find("log.txt"), std::string::npos) << seen;
  session_log.toggle_session_log();
  EXPECT_NE(seen.find(" logging is OFF"), std::string::npos) << seen;
  EXPECT_EQ(stamped("log.txt"), std::string(OPENED) + CLOSED);
  alt_l("log.txt\r");
  session_log.toggle_session_log();
  EXPECT_EQ(stamped("log.txt"), std::string(OPENED) + CLOSED + OPENED + CLOSED);
}

TEST_F(SessionLogTest, AReopenedLogStartsWithTheSpeakerHeaderWhileTheSameSpeakerGoesOn) {
  struct Speaker {
    const char* name;
    std::function<void(const char* text)> speak;
    const char* header;
  };
  const Speaker speakers[] = {
      {"the TNC",
       [&](const char* text) {
         for (const char* c = text; *c; ++c) pump.pump_received_entry(static_cast<uint8_t>(*c));
       },
       "\r\n*******  And thus did speak YOUR TNC  ********\r\n"},
      {"the operator", [&](const char* text) { pump.pump_local_text(std::string(text, strlen(text) - 2)); },
       "\r\n********  And thus did YOU speak  ********\r\n"},
  };
  for (const Speaker& s : speakers) {
    SCOPED_TRACE(s.name);
    fs::remove(dir / "log.txt");
    alt_l("log.txt\r");
    s.speak("before\r\n");
    session_log.toggle_session_log();
    s.speak("while closed\r\n");
    alt_l("log.txt\r");
    s.speak("after\r\n");
    session_log.toggle_session_log();
    EXPECT_EQ(stamped("log.txt"), std::string(OPENED) + s.header + "before\r\n" + CLOSED + OPENED + s.header +
                                      "after\r\n" + CLOSED);
  }
}

TEST_F(SessionLogTest, EscAtThePromptClosesItAtOnceAndTouchesNoFile) {
  const int64_t before = clock.now_ms();
  alt_l("log.txt\x1b");
  EXPECT_FALSE(logging());
  EXPECT_EQ(fake_screen.open_windows(), 5);
  EXPECT_LT(clock.now_ms() - before, 100);  // no pause
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(SessionLogTest, ANameThatDoesNotOpenIsShownForThePause) {
  std::string seen;
  clock.on_wait = [&](int64_t) { seen = fake_screen.row_text(8) + "|" + fake_screen.row_text(9); };
  alt_l("\r");
  EXPECT_FALSE(logging());
  EXPECT_NE(seen.find(" ERROR OPENING LOGFILE:"), std::string::npos) << seen;
  alt_l("no/such/dir/log.txt\r");
  EXPECT_FALSE(logging());
  EXPECT_NE(seen.find("no/such/dir/log.txt"), std::string::npos) << seen;
}

// A FIFO without a reader would hold the open, and with it the program, until
// a signal came.
TEST_F(SessionLogTest, AFifoOrADirectoryIsRefusedWithWhatItIs) {
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir / "sub");
  std::string seen;
  clock.on_wait = [&](int64_t) {
    seen = fake_screen.row_text(8) + "|" + fake_screen.row_text(9) + "|" + fake_screen.row_text(10);
  };
  for (auto [name, what] : {std::pair{"fifo\r", "Is a FIFO"}, std::pair{"sub\r", "Is a directory"}}) {
    alt_l(name);
    EXPECT_FALSE(logging());
    EXPECT_NE(seen.find(" ERROR OPENING LOGFILE:"), std::string::npos) << seen;
    EXPECT_NE(seen.find(what), std::string::npos) << seen;
  }
}

TEST_F(SessionLogTest, TextReachesTheDiskWhenTheQueueRunsDryAtMostOnceASecond) {
  alt_l("log.txt\r");
  const std::string opened = file("log.txt");
  EXPECT_EQ(stamped("log.txt"), OPENED);  // at ALT-L
  clock.advance(1000);
  for (unsigned char c : std::string("abc")) pump.pump_received_entry(c);
  session_log.session_log_tick(false);  // still receiving: no flush
  EXPECT_EQ(file("log.txt"), opened);
  session_log.session_log_tick(true);
  const std::string flushed = file("log.txt");
  EXPECT_NE(flushed, opened);
  pump.pump_received_entry('d');
  EXPECT_EQ(session_log.session_log_due_ms(), 1000);
  session_log.session_log_tick(true);
  EXPECT_EQ(file("log.txt"), flushed);  // within the second
  clock.advance(600);
  EXPECT_EQ(session_log.session_log_due_ms(), 400);
  clock.advance(400);
  session_log.session_log_tick(true);
  EXPECT_EQ(file("log.txt"), flushed + "d");
  EXPECT_EQ(session_log.session_log_due_ms(), -1);  // nothing waiting
}

// Counts the write-error notices as they come up, each with what it showed
// while up; a key typed while one is up must wait for the program.
struct ErrorNotices {
  int shown = 0;
  bool up = false;
  std::vector<std::string> texts;
};

TEST_F(SessionLogTest, AFullDiskIsReportedOnceAndEndsTheLog) {
  ErrorNotices seen;
  clock.on_wait = [&](int64_t) {
    std::string rows;
    for (int r = 8; r <= 11; ++r) rows += fake_screen.row_text(r).substr(11, 50) + "|";
    const bool up = rows.find("ERROR WRITING LOGFILE:") != std::string::npos;
    if (up && !seen.up) {
      ++seen.shown;
      seen.texts.push_back(rows);
      keyboard.type('a');  // the operator goes on typing
    }
    seen.up = up;
  };
  alt_l("/dev/full\r");
  EXPECT_FALSE(logging());
  ASSERT_EQ(seen.shown, 1) << (seen.texts.empty() ? "" : seen.texts[0]);
  const std::string& notice = seen.texts[0];
  EXPECT_NE(notice.find(" /dev/full "), std::string::npos) << notice;
  EXPECT_NE(notice.find(std::strerror(ENOSPC)), std::string::npos) << notice;
  EXPECT_NE(notice.find(" logging is OFF"), std::string::npos) << notice;
  EXPECT_EQ(keyboard.pending(), 1u) << "the key typed during the notice was taken";
  EXPECT_EQ(fake_screen.open_windows(), 5);
  EXPECT_FALSE(window_logs.record(0).log_file.is_open());
  // Nothing more is written, and nothing more is said.
  pump.pump_received_entry('x');
  session_log.session_log_tick(true);
  EXPECT_EQ(seen.shown, 1);
}

TEST_F(SessionLogTest, AWriteFailureLaterIsReportedFromTheMainLoop) {
  alt_l("log.txt\r");
  // The disk fills: the same file, now on a full device.
  ASSERT_TRUE(window_logs.record(0).log_file.open("/dev/full"));
  pump.pump_received_entry('x');
  ErrorNotices seen;
  clock.on_wait = [&](int64_t) {
    const bool up = fake_screen.row_text(11).find("logging is OFF") != std::string::npos;
    if (up && !seen.up) {
      ++seen.shown;
      keyboard.type('a');
    }
    seen.up = up;
  };
  clock.advance(1000);
  session_log.session_log_tick(true);
  EXPECT_EQ(seen.shown, 1);
  EXPECT_EQ(keyboard.pending(), 1u) << "the key typed during the notice was taken";
  EXPECT_FALSE(logging());
  EXPECT_EQ(fake_screen.open_windows(), 5);
  session_log.session_log_tick(true);
  EXPECT_EQ(seen.shown, 1);
}
}  // namespace
