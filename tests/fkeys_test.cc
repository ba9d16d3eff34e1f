// Function keys from pelmor.key to the TNC: the four sets, the undefined key's
// message, the clock command.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include <ctime>
#include <string>

#include "tests/pelmor_session.h"

namespace {

struct FunctionKeys : ::testing::Test {
  PelmorSession s;
  TerminalUnderTest& t() { return s.t(); }
};

TEST_F(FunctionKeys, EverySetReachesTheTncFromTheKeyFile) {
  std::string file;
  struct Press {
    std::string bytes;
    std::string sent;
  };
  std::vector<Press> presses;
  const char* names[] = {"", "ALT ", "CTRL ", "SHIFT "};
  std::string (*codes[])(int) = {keys::f, keys::alt_f, keys::ctrl_f, keys::shift_f};
  for (int set = 0; set < 4; ++set)
    for (int n = (set == 0 ? 2 : 1); n <= 10; ++n) {
      std::string text = std::string(names[set]) + "F" + std::to_string(n);
      // CR LF line ends and the "]" escape, as a DOS editor leaves them.
      file += "KEY " + text + "\r\n" + "say " + text + "]\r\n";
      presses.push_back({codes[set](n), "say " + text + "\r"});
    }
  s.dir.write("pelmor.key", file);
  ASSERT_TRUE(s.start_session());
  std::string want;
  for (const Press& p : presses) {
    t().send(p.bytes);
    want += p.sent;
    ASSERT_TRUE(s.tnc.wait_for_bytes(p.sent, 5000)) << p.sent << "\nso far: " << s.tnc.received();
  }
  s.tnc.read_for(200);
  EXPECT_EQ(s.tnc.received(), want);
  EXPECT_EQ(s.exit_program(), 0);
}

TEST_F(FunctionKeys, AnUndefinedKeySaysSoInTheEchoColoursAndSendsNothing) {
  s.dir.write("pelmor.key", "KEY F2\nmarker\n");
  ASSERT_TRUE(s.start_session());
  t().send(keys::shift_f(3));
  ASSERT_TRUE(t().wait_for_row(0, "SHIFT F3 NOT DEFINED!")) << t().screen_dump();
  EXPECT_EQ(colour_mismatch(t(), 0, 0, 20, pc::YELLOW, pc::BLACK), "");
  t().send(keys::f(2));
  ASSERT_TRUE(s.tnc.wait_for_bytes("marker\r"));
  s.tnc.read_for(200);
  EXPECT_EQ(s.tnc.received(), "marker\r");
  // Echo stayed off: the sent definition is not shown.
  EXPECT_EQ(t().row_text(1), "");
}

// A pelmor.key that is no file: a link to /dev/zero once kept start-up reading
// for ever, a FIFO held the open. Now it is refused at once, with what it is,
// and the session starts.
class NotAFileKeyFile : public ::testing::TestWithParam<const char*> {};

TEST_P(NotAFileKeyFile, IsRefusedWithItsReasonAndTheSessionStarts) {
  PelmorSession s;
  const std::string kind = GetParam();
  std::string what = "Is a device";
  if (kind == "LinkToDevZero") {
    std::filesystem::create_symlink("/dev/zero", s.dir.file("pelmor.key"));
  } else if (kind == "Fifo") {
    what = "Is a FIFO";
    ASSERT_EQ(mkfifo(s.dir.file("pelmor.key").c_str(), 0600), 0);
  } else {
    what = "Is a directory";
    std::filesystem::create_directory(s.dir.file("pelmor.key"));
  }
  ASSERT_TRUE(s.start_session());
  TerminalUnderTest& t = s.t();
  ASSERT_TRUE(t.wait_for_text("Cannot load the function keys from pelmor.key:")) << t.screen_dump();
  EXPECT_TRUE(t.wait_for_text(what)) << t.screen_dump();
  t.send("x\r");
  EXPECT_TRUE(s.tnc.wait_for_bytes("x\r", 10000));
  EXPECT_EQ(s.exit_program(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotAFileKeyFile, ::testing::Values("LinkToDevZero", "Fifo", "Directory"),
                         [](const auto& info) { return std::string(info.param); });

// A missing pelmor.key says nothing, as ever.
TEST_F(FunctionKeys, AMissingKeyFileSaysNothing) {
  ASSERT_TRUE(s.start_session());
  t().send("x\r");
  ASSERT_TRUE(s.tnc.wait_for_bytes("x\r"));
  EXPECT_EQ(t().raw_output().find("Cannot load"), std::string::npos) << t().screen_dump();
  EXPECT_EQ(s.exit_program(), 0);
}

// @EXEC with a command waits, as ALT-R does; @SHELL and a bare @EXEC do not.
TEST_F(FunctionKeys, ExecWithACommandLeavesItsOutputUntilAKey) {
  s.dir.write("pelmor.key", "KEY F2\n@EXEC echo FROM-THE-KEY; exit 1\n");
  ASSERT_TRUE(s.start_session({.env = {"SHELL=/bin/sh"}}));
  t().send(keys::f(2));
  ASSERT_TRUE(t().wait_for_text("Press any key to return to Pelmor", 5000)) << t().screen_dump();
  EXPECT_TRUE(t().wait_for_text("FROM-THE-KEY")) << t().screen_dump();
  EXPECT_TRUE(t().wait_for_text("The command ended with exit status 1.")) << t().screen_dump();
  t().send(" ");
  ASSERT_TRUE(t().wait_for_row(20, "Pelmor Version 1.0", 5000)) << t().screen_dump();
  EXPECT_EQ(s.exit_program(), 0);
}

// The clock command against the local time just before and just after it; the
// program reads the coarse clock, a few milliseconds behind, so a second
// before counts too.
void expect_daytime(const std::string& received, time_t before, time_t after) {
  ASSERT_EQ(received.size(), 18u) << received;
  EXPECT_EQ(received.substr(0, 5), "dayt ");
  EXPECT_EQ(received.back(), '\r');
  bool matched = false;
  for (time_t at = before - 1; at <= after && !matched; ++at) {
    tm local;
    localtime_r(&at, &local);
    char text[20];
    strftime(text, sizeof text, "%y%m%d%H%M%S", &local);
    matched = received.substr(5, 12) == text;
  }
  EXPECT_TRUE(matched) << received;
}

TEST_F(FunctionKeys, DaytimeActionAndAltYSendTheLocalClock) {
  s.dir.write("pelmor.key", "KEY CTRL F7\n@DayTime please\n");
  ASSERT_TRUE(s.start_session());
  time_t before = time(nullptr);
  t().send(keys::ctrl_f(7));
  ASSERT_TRUE(s.tnc.wait_for_bytes("\r"));
  expect_daytime(s.tnc.received(), before, time(nullptr));

  std::string first = s.tnc.received();
  before = time(nullptr);
  t().send(keys::alt('y'));
  ASSERT_TRUE(s.tnc.wait_for_bytes("\r"));
  expect_daytime(s.tnc.received().substr(first.size()), before, time(nullptr));
}
}  // namespace
