// The session log end to end: ALT-L's prompt, the file on disk byte for byte
// with CR LF line ends, the flush while the program runs, the close at exit
// and on SIGTERM, and a file system that takes nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "tests/pelmor_session.h"

namespace {

class SessionLog : public ::testing::Test {
 protected:
  PelmorSession s;
  TerminalUnderTest& t() { return s.t(); }

  bool gone(std::string_view text) {
    return t().wait_until([&] {
      for (int r = 0; r < 25; ++r)
        if (t().row_text(r).find(text) != std::string::npos) return false;
      return true;
    }, 5000);
  }
  // ALT-L with a name typed; the notice that follows, until it has gone.
  void alt_l(std::string_view name, std::string_view notice) {
    t().send(keys::alt('l'));
    ASSERT_TRUE(t().wait_for_text(" Please enter the log filename now (ESC to abort)")) << t().screen_dump();
    t().send(name);
    t().send(keys::ENTER);
    ASSERT_TRUE(t().wait_for_text(notice)) << t().screen_dump();
    ASSERT_TRUE(gone(notice)) << t().screen_dump();
  }
  void close_log() {
    t().send(keys::alt('l'));
    ASSERT_TRUE(t().wait_for_text(" logging is OFF")) << t().screen_dump();
    ASSERT_TRUE(gone(" logging is OFF")) << t().screen_dump();
  }
  // The file with every stamp's date and time as "DATE" and "TIME".
  std::string stamped(std::string_view name) {
    static const std::regex stamp(" on \\d\\d [A-Z][a-z]{2} \\d{4} at \\d\\d:\\d\\d:\\d\\d\r\n");
    return std::regex_replace(s.dir.read(name), stamp, " on DATE at TIME\r\n");
  }
  bool on_disk(std::string_view name, std::string_view text) {
    return t().wait_until([&] { return s.dir.read(name).find(text) != std::string::npos; }, 5000);
  }
  std::set<std::string> files() {
    std::set<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(s.dir.path())) names.insert(e.path().filename());
    return names;
  }
};

constexpr const char* OPENED = "\r\nPelmor:  log opened on DATE at TIME\r\n\r\n";
constexpr const char* CLOSED = "\r\nPelmor:  log closed on DATE at TIME\r\n\r\n";

TEST_F(SessionLog, TheConversationOnDiskByteForByteAndSoonAfterItHappened) {
  ASSERT_TRUE(s.start_session({.config = "MYCALL PA3ABC\n"}));
  alt_l("LOG.TXT", " Now logging to:");
  ASSERT_TRUE(s.dir.exists("log.txt"));
  t().send("mycall\x1a");
  t().send(keys::ENTER);
  ASSERT_TRUE(s.tnc.wait_for_bytes("mycall\x1a\r"));
  s.tnc.send("cmd:ok\r\nline\x1a two\r\n\ncmd:");
  ASSERT_TRUE(t().wait_for_text("line"));
  // Still open, and on disk already.
  ASSERT_TRUE(on_disk("log.txt", "cmd:ok\r\nline\x1a two\r\ncmd:")) << s.dir.read("log.txt");
  t().send("bye");
  t().send(keys::ENTER);
  ASSERT_TRUE(s.tnc.wait_for_bytes("bye\r"));
  close_log();
  EXPECT_EQ(stamped("log.txt"), std::string(OPENED) +
                                    "\r\n********  And thus did PA3ABC speak  ********\r\nmycall[^Z]\r\n"
                                    "\r\n*******  And thus did speak YOUR TNC  ********\r\n"
                                    "cmd:ok\r\nline\x1a two\r\ncmd:"
                                    "\r\n********  And thus did PA3ABC speak  ********\r\nbye\r\n" +
                                    CLOSED);
  EXPECT_EQ(s.exit_program(), 0);
}

TEST_F(SessionLog, AltLTwiceInARowGivesBothStampsAndTheNextSessionIsAppended) {
  ASSERT_TRUE(s.start_session());
  alt_l("twice.log", " Now logging to:");
  close_log();
  EXPECT_EQ(stamped("twice.log"), std::string(OPENED) + CLOSED);
  alt_l("twice.log", " Now logging to:");
  close_log();
  EXPECT_EQ(stamped("twice.log"), std::string(OPENED) + CLOSED + OPENED + CLOSED);
  EXPECT_EQ(s.exit_program(), 0);
}

TEST_F(SessionLog, EscAtThePromptLeavesNoWindowAndTouchesNoFile) {
  ASSERT_TRUE(s.start_session());
  s.tnc.send("cmd:");
  ASSERT_TRUE(t().wait_for_row(0, "cmd:"));
  const std::set<std::string> before = files();
  std::vector<std::string> rows;
  for (int r = 7; r <= 11; ++r) rows.push_back(t().row_text(r));
  t().send(keys::alt('l'));
  ASSERT_TRUE(t().wait_for_text(" Please enter the log filename now (ESC to abort)")) << t().screen_dump();
  t().send("x.log");
  t().send(keys::ESC);
  ASSERT_TRUE(gone("Please enter the log filename")) << t().screen_dump();
  for (int r = 7; r <= 11; ++r) EXPECT_EQ(t().row_text(r), rows[r - 7]) << "row " << r;
  // Text goes on unlogged, and the next ALT-L asks again.
  s.tnc.send("more");
  ASSERT_TRUE(t().wait_for_row(0, "cmd:more"));
  EXPECT_EQ(files(), before);
  t().send(keys::alt('l'));
  ASSERT_TRUE(t().wait_for_text(" Please enter the log filename now (ESC to abort)")) << t().screen_dump();
  t().send(keys::ESC);
  ASSERT_TRUE(gone("Please enter the log filename"));
  EXPECT_EQ(s.exit_program(), 0);
}

TEST_F(SessionLog, AFileSystemThatTakesNothingIsReportedOnceAndLoggingStops) {
  ASSERT_TRUE(s.start_session());
  t().send(keys::alt('l'));
  ASSERT_TRUE(t().wait_for_text(" Please enter the log filename now (ESC to abort)"));
  t().send("/dev/full");
  t().send(keys::ENTER);
  // One notice, with the reason.
  ASSERT_TRUE(t().wait_for_text(" ERROR WRITING LOGFILE:", 5000)) << t().screen_dump();
  EXPECT_TRUE(t().wait_for_text(" No space left on device")) << t().screen_dump();
  EXPECT_TRUE(t().wait_for_text(" /dev/full"));
  EXPECT_TRUE(t().wait_for_text(" logging is OFF"));
  // What the operator types meanwhile is kept, and the notice closes by itself.
  t().send("after full\r");
  ASSERT_TRUE(gone("ERROR WRITING LOGFILE")) << t().screen_dump();
  EXPECT_TRUE(s.tnc.wait_for_bytes("after full\r")) << s.tnc.received();
  // Off: text flows without a word, and ALT-L asks for a name again.
  s.tnc.send("still here\r\n");
  ASSERT_TRUE(t().wait_for_text("still here"));
  t().send(keys::alt('l'));
  ASSERT_TRUE(t().wait_for_text(" Please enter the log filename now (ESC to abort)")) << t().screen_dump();
  t().send(keys::ESC);
  ASSERT_TRUE(gone("Please enter the log filename"));
  EXPECT_EQ(s.exit_program(), 0);
}

TEST_F(SessionLog, TheExitAndSigtermCloseTheLogWithItsStamp) {
  ASSERT_TRUE(s.start_session());
  alt_l("exit.log", " Now logging to:");
  s.tnc.send("last words\r");
  ASSERT_TRUE(t().wait_for_text("last words"));
  EXPECT_EQ(s.exit_program(), 0);
  EXPECT_EQ(stamped("exit.log"), std::string(OPENED) +
                                     "\r\n*******  And thus did speak YOUR TNC  ********\r\nlast words\r\n" + CLOSED);

  PelmorSession again;
  ASSERT_TRUE(again.start_session());
  again.t().send(keys::alt('l'));
  ASSERT_TRUE(again.t().wait_for_text(" Please enter the log filename now (ESC to abort)"));
  again.t().send("term.log\r");
  ASSERT_TRUE(again.t().wait_for_text(" Now logging to:"));
  again.tnc.send("cut short");
  again.t().signal(SIGTERM);
  EXPECT_EQ(again.t().wait_exit(5000), 128 + SIGTERM);
  std::string log = again.dir.read("term.log");
  EXPECT_TRUE(log.starts_with("\r\nPelmor:  log opened on ")) << log;
  EXPECT_TRUE(log.find("\r\nPelmor:  log closed on ") != std::string::npos) << log;
}
// Text the program has taken from the line but not yet shown (a pop-up holds
// the main loop) is logged before the log closes, at SIGTERM, SIGHUP and ALT-X.
TEST(SessionLogAtTheEnd, EverythingTakenFromTheLineIsLoggedBeforeTheClosingStamp) {
  if (geteuid() != 0) GTEST_SKIP() << "the count on the line needs the device the program holds exclusively: root only";
  constexpr int LINES = 600;
  std::string flood, expected;
  for (int i = 0; i < LINES; ++i) {
    std::string line = "flood line " + std::to_string(1000 + i) + " from the TNC, while a pop-up is open.";
    flood += line + "\r";
    expected += line + "\r\n";
  }
  for (int how : {SIGTERM, SIGHUP, 0}) {
    SCOPED_TRACE(how ? strsignal(how) : "ALT-X");
    PelmorSession s;
    ASSERT_TRUE(s.start_session());
    TerminalUnderTest& t = s.t();
    t.send(keys::alt('l'));
    ASSERT_TRUE(t.wait_for_text(" Please enter the log filename now (ESC to abort)")) << t.screen_dump();
    t.send("end.log\r");
    ASSERT_TRUE(t.wait_until([&] { return s.dir.exists("end.log"); }, 5000)) << t.screen_dump();
    ASSERT_TRUE(t.wait_until([&] { return t.row_text(8).empty(); }, 5000)) << t.screen_dump();
    // A window that waits for a key: nothing received is shown meanwhile.
    if (how) {
      t.send(keys::alt('i'));
      ASSERT_TRUE(t.wait_until([&] { return !t.row_text(8).empty(); }, 5000)) << t.screen_dump();
    } else {
      t.send(keys::alt('x'));
      ASSERT_TRUE(t.wait_for_text("Do you REALLY want to do exit now?", 5000)) << t.screen_dump();
    }
    s.tnc.send(flood);
    // Every byte has left the line for the program's queue: the line's input
    // stays empty while the kernel's pty buffer, which the count leaves out,
    // would refill it at once.
    int line = open(s.tnc.device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(line, 0);
    auto empty_since = std::chrono::steady_clock::now();
    EXPECT_TRUE(t.wait_until([&] {
      int waiting = -1;
      const auto now = std::chrono::steady_clock::now();
      if (ioctl(line, FIONREAD, &waiting) != 0 || waiting != 0) empty_since = now;
      return now - empty_since > std::chrono::milliseconds(300);
    }, 10000));
    close(line);
    EXPECT_EQ(t.row_text(0).find("flood line"), std::string::npos);  // still in the queue
    if (how) {
      t.signal(how);
      EXPECT_EQ(t.wait_exit(10000), 128 + how);
    } else {
      t.send("y");
      EXPECT_EQ(t.wait_exit(10000), 0);
    }
    const std::string log = s.dir.read("end.log");
    const size_t body = log.find("flood line 1000");
    const size_t closed = log.find("\r\nPelmor:  log closed on ");
    ASSERT_NE(body, std::string::npos) << log.size();
    ASSERT_NE(closed, std::string::npos);
    EXPECT_EQ(log.substr(body, closed - body), expected);
  }
}
}  // namespace
