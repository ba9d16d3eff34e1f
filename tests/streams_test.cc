// Several stations at once with the TNC of our own: a stream for each link, a
// window for each stream. Over kissnetd's pty "ether" with gensiot stations:
// two callers at once, two echo stations called from the command window,
// per-window logs and contacts, USERS and CONOK, and the link window.
#include <signal.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/kiss_net.h"
#include "tests/pelmor_session.h"
#include "tests/piped_program.h"

namespace {
constexpr int LINK_MS = 30000;
constexpr int OUTPUT_ROWS = 20;

std::vector<std::string> echo_station(const std::string& call, const std::string& slave) {
  return {"gensiot", "-i",  "echo", "--server", "-a",
          "ax25(laddr=" + call + "),conacc,kiss,serialdev," + slave + ",9600n81"};
}
std::vector<std::string> caller(const std::string& call, const std::string& slave) {
  return {"gensiot", "ax25(laddr=" + call + ",addr=\"0,N0CALL," + call + "\"),kiss,serialdev," + slave + ",9600n81"};
}

class Streams : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(net.ready()) << net.log(); }
  // Pelmor as call in KISS mode on the net's last slave.
  bool start(const std::string& call = "N0CALL", const std::string& config = "") {
    return s.start_session({.config = "FLOW NONE\nMYCALL " + call + "\n" + config, .args = {"--kiss", net.slave(3)}});
  }
  TerminalUnderTest& t() { return s.t(); }
  std::string output() {
    std::string text;
    for (int r = 0; r < OUTPUT_ROWS; ++r) text += t().row_text(r) + "\n";
    return text;
  }
  bool shows(std::string_view text, int timeout_ms = LINK_MS) {
    return t().wait_until([&] { return output().find(text) != std::string::npos; }, timeout_ms);
  }
  bool status_shows(std::string_view text, int timeout_ms = LINK_MS) {
    return t().wait_until([&] { return t().row_text(20).find(text) != std::string::npos; }, timeout_ms);
  }
  bool notice_gone() {
    return t().wait_until([&] { return t().row_text(8).find("INCOMING CONNECT") == std::string::npos; }, 5000);
  }
  void type(std::string_view line) {
    t().send(line);
    t().send(keys::ENTER);
  }
  // Shows window n (ALT-n) and waits until the status row says so.
  void show(char n) {
    t().send(keys::alt(n));
    ASSERT_TRUE(status_shows(std::string("[") + n, 5000)) << t().screen_dump();
  }

  KissNet net{4};
  PelmorSession s;
};

TEST_F(Streams, TwoCallersAtOnceEachInItsOwnWindow) {
  ASSERT_TRUE(start()) << t().screen_dump();
  PipedProgram a(caller("N0AAA", net.slave(0)));
  ASSERT_TRUE(shows("*** CONNECTED to N0AAA")) << t().screen_dump() << a.error();
  t().send(keys::ENTER);  // the notice of the first, whose window is shown at once
  ASSERT_TRUE(notice_gone());
  ASSERT_TRUE(status_shows("[1:N0AAA]")) << t().screen_dump();

  PipedProgram b(caller("N0BBB", net.slave(1)));
  // The second caller gets a stream, not DM, and its key is named.
  ASSERT_TRUE(t().wait_until([&] { return t().row_text(8).find("INCOMING CONNECT") != std::string::npos; }, LINK_MS))
      << t().screen_dump() << b.error();
  EXPECT_NE(t().row_text(9).find("N0BBB"), std::string::npos) << t().screen_dump();
  EXPECT_NE(t().row_text(10).find("ALT-2"), std::string::npos) << t().screen_dump();
  t().send(keys::ENTER);
  ASSERT_TRUE(notice_gone());
  ASSERT_TRUE(status_shows("2:N0BBB")) << t().screen_dump();

  ASSERT_TRUE(a.send("from aaa\r"));
  ASSERT_TRUE(b.send("from bbb\r"));
  ASSERT_TRUE(shows("from aaa")) << t().screen_dump();
  ASSERT_TRUE(status_shows("2:N0BBB*")) << t().screen_dump();  // unseen text in window 2
  EXPECT_EQ(output().find("from bbb"), std::string::npos) << t().screen_dump();

  show('2');
  ASSERT_TRUE(shows("from bbb")) << t().screen_dump();
  EXPECT_EQ(output().find("from aaa"), std::string::npos) << t().screen_dump();
  type("to bbb");
  ASSERT_TRUE(b.wait_for_output("to bbb", LINK_MS)) << b.output() << b.error();
  show('1');
  type("to aaa");
  ASSERT_TRUE(a.wait_for_output("to aaa", LINK_MS)) << a.output() << a.error();
  // A's marker came after B's line: B's line would have reached A by now.
  ASSERT_TRUE(b.send("marker\r"));
  ASSERT_TRUE(status_shows("2:N0BBB*")) << t().screen_dump();
  a.poll_output();
  EXPECT_EQ(a.output().find("to bbb"), std::string::npos) << a.output();
  EXPECT_EQ(b.output().find("to aaa"), std::string::npos) << b.output();

  a.close_input();  // gensiot ends its side when its input does
  b.close_input();
  ASSERT_TRUE(shows("*** DISCONNECTED")) << t().screen_dump();
  // No link stands: the version bar is back.
  EXPECT_TRUE(status_shows("Pelmor Version")) << t().screen_dump();
  t().send(keys::alt('2'));
  ASSERT_TRUE(shows("from bbb")) << t().screen_dump();
  EXPECT_TRUE(shows("*** DISCONNECTED")) << t().screen_dump();
}

TEST_F(Streams, TwoEchoStationsCalledFromTheCommandWindowEchoIntoTheirWindows) {
  PipedProgram bbb(echo_station("N0BBB", net.slave(0)));
  PipedProgram ccc(echo_station("N0CCC", net.slave(1)));
  ASSERT_TRUE(start("N0AAA")) << t().screen_dump();
  type("ECHO OFF");
  type("C N0BBB");
  ASSERT_TRUE(status_shows("[1:N0BBB]")) << t().screen_dump() << bbb.error();  // the first link is shown
  type("one for bbb");
  ASSERT_TRUE(shows("one for bbb")) << t().screen_dump();
  show('0');
  type("C N0CCC");
  ASSERT_TRUE(status_shows("2:N0CCC")) << t().screen_dump() << ccc.error();
  ASSERT_TRUE(shows("*** CONNECTED to N0CCC")) << t().screen_dump();  // the command window sees every link
  show('2');
  type("two for ccc");
  ASSERT_TRUE(shows("two for ccc")) << t().screen_dump();
  EXPECT_EQ(output().find("one for bbb"), std::string::npos) << t().screen_dump();
  // Ctrl-C in a stream's window gives its cmd:, and K returns to the station.
  type("\x03");
  ASSERT_TRUE(shows("cmd:")) << t().screen_dump();
  type("K");
  type("three for ccc");
  ASSERT_TRUE(shows("three for ccc")) << t().screen_dump();
  show('1');
  ASSERT_TRUE(shows("one for bbb")) << t().screen_dump();
  EXPECT_EQ(output().find("two for ccc"), std::string::npos) << t().screen_dump();
  // DISCONNECT in stream 1's cmd: ends that link alone.
  type("\x03");
  type("D");
  ASSERT_TRUE(shows("*** DISCONNECTED")) << t().screen_dump();
  show('2');
  type("four for ccc");
  ASSERT_TRUE(shows("four for ccc")) << t().screen_dump();
  EXPECT_EQ(output().find("DISCONNECTED"), std::string::npos) << t().screen_dump();
}

TEST_F(Streams, EachWindowsLogHoldsItsStationAloneAndItsContactItsCall) {
  ASSERT_TRUE(start()) << t().screen_dump();
  PipedProgram a(caller("N0AAA", net.slave(0)));
  ASSERT_TRUE(shows("*** CONNECTED to N0AAA")) << t().screen_dump() << a.error();
  t().send(keys::ENTER);
  ASSERT_TRUE(notice_gone());
  PipedProgram b(caller("N0BBB", net.slave(1)));
  ASSERT_TRUE(status_shows("2:N0BBB")) << t().screen_dump() << b.error();
  t().send(keys::ENTER);
  ASSERT_TRUE(notice_gone());
  show('2');
  // ALT-L offers a name after the window's station.
  t().send(keys::alt('l'));
  ASSERT_TRUE(t().wait_for_text("n0bbb.log")) << t().screen_dump();
  t().send(keys::ENTER);
  ASSERT_TRUE(t().wait_for_text("Now logging to:")) << t().screen_dump();
  ASSERT_TRUE(t().wait_until([&] { return t().row_text(8).find("Now logging") == std::string::npos; }, 5000));
  ASSERT_TRUE(a.send("aaa speaks\r"));
  ASSERT_TRUE(b.send("bbb speaks\r"));
  ASSERT_TRUE(shows("bbb speaks")) << t().screen_dump();
  type("we answer bbb");
  ASSERT_TRUE(b.wait_for_output("we answer bbb", LINK_MS)) << b.output();
  ASSERT_TRUE(status_shows("1:N0AAA*")) << t().screen_dump();  // A's line came meanwhile
  t().send(keys::alt('l'));
  ASSERT_TRUE(t().wait_for_text("logging is OFF")) << t().screen_dump();
  const std::string log = s.dir.read("n0bbb.log");
  EXPECT_NE(log.find("*******  And thus did speak YOUR TNC  ********\r\nbbb speaks\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("********  And thus did N0CALL speak  ********\r\nwe answer bbb\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("aaa"), std::string::npos) << log;

  // The contact of window 2 takes its call from ALT-W.
  ASSERT_TRUE(t().wait_until([&] { return t().row_text(8).find("logging is OFF") == std::string::npos; }, 5000));
  t().send(keys::alt('g'));
  ASSERT_TRUE(t().wait_for_text("< Pelmor QSO Logger >")) << t().screen_dump();
  t().send(keys::alt('w'));
  t().send(keys::ESC);
  ASSERT_TRUE(t().wait_for_text("Please enter the filename now, or if you're")) << t().screen_dump();
  t().send("qsos.log");
  t().send(keys::ENTER);
  ASSERT_TRUE(t().wait_until([&] { return s.dir.read("qsos.log").find("Callsign: N0BBB\r\n") != std::string::npos; },
                             5000))
      << s.dir.read("qsos.log") << t().screen_dump();
}

TEST_F(Streams, UsersOneBringsBackTheBusyAnswerAndConokOffRefusesEveryCaller) {
  ASSERT_TRUE(start("N0CALL", "")) << t().screen_dump();
  type("USERS 1");
  PipedProgram a(caller("N0AAA", net.slave(0)));
  ASSERT_TRUE(shows("*** CONNECTED to N0AAA")) << t().screen_dump() << a.error();
  t().send(keys::ENTER);
  ASSERT_TRUE(notice_gone());
  PipedProgram b(caller("N0BBB", net.slave(1)));
  // gensiot gives up on a DM at once and says why.
  EXPECT_NE(b.wait_exit(LINK_MS), PipedProgram::STILL_RUNNING) << b.output() << b.error();
  EXPECT_EQ(t().row_text(20).find("N0BBB"), std::string::npos) << t().screen_dump();
  a.close_input();
  ASSERT_TRUE(status_shows("Pelmor Version")) << t().screen_dump();

  t().send(keys::alt('0'));
  ASSERT_TRUE(shows("USERS was 9")) << t().screen_dump();
  type("CONOK OFF");
  PipedProgram c(caller("N0CCC", net.slave(2)));
  EXPECT_NE(c.wait_exit(LINK_MS), PipedProgram::STILL_RUNNING) << c.output() << c.error();
  EXPECT_EQ(output().find("*** CONNECTED to N0CCC"), std::string::npos) << t().screen_dump();
}

TEST_F(Streams, TheLinkWindowsNumbersMoveAsFramesGo) {
  ASSERT_TRUE(start()) << t().screen_dump();
  PipedProgram a(caller("N0AAA", net.slave(0)));
  ASSERT_TRUE(shows("*** CONNECTED to N0AAA")) << t().screen_dump() << a.error();
  t().send(keys::ENTER);
  ASSERT_TRUE(notice_gone());
  t().send(keys::alt('s'));
  ASSERT_TRUE(t().wait_for_text("Status of the links")) << t().screen_dump();
  ASSERT_TRUE(t().wait_for_text("1 N0AAA")) << t().screen_dump();
  EXPECT_TRUE(t().wait_for_text("Connected")) << t().screen_dump();
  auto frames = [&] {
    for (int r = 0; r < 20; ++r) {
      const std::string row = t().row_text(r);
      const size_t at = row.find("frames ");
      if (at != std::string::npos) return row.substr(at, row.find(' ', at + 7) - at);
    }
    return std::string();
  };
  const std::string before = frames();
  ASSERT_FALSE(before.empty()) << t().screen_dump();
  // The TNC runs under the window: the caller's lines are taken and acknowledged.
  ASSERT_TRUE(a.send("while the window stands\r"));
  ASSERT_TRUE(t().wait_until([&] { return !frames().empty() && frames() != before; }, LINK_MS))
      << before << "\n" << t().screen_dump();
  t().send(keys::ESC);
  ASSERT_TRUE(t().wait_until([&] { return t().screen_dump().find("Status of the links") == std::string::npos; }));
  EXPECT_TRUE(shows("while the window stands")) << t().screen_dump();
}
}  // namespace

// A resize lays every window out again: the shown stream window stays the
// shown one, and a pop-up open at the time stays on top and keeps its keys.
TEST_F(Streams, AResizeKeepsTheShownWindowAndAPopUpOnTop) {
  ASSERT_TRUE(start("N0CALL", "SCREEN FILL")) << t().screen_dump();
  // Each window its own reply: MYCALL in 1, VERSION in 2, USERS in 3.
  const std::pair<char, const char*> replies[] = {{'1', "MYCALL"}, {'2', "VERSION"}, {'3', "USERS"}};
  for (auto [n, command] : replies) {
    t().send(keys::alt(n));
    type("\x03");
    type(command);
    ASSERT_TRUE(shows(std::string(command) + " ")) << t().screen_dump();
  }
  t().send(keys::alt('2'));
  ASSERT_TRUE(shows("VERSION 2")) << t().screen_dump();
  t().resize({40, 120});
  ASSERT_TRUE(t().wait_for_row(35, "F1=HELP")) << t().screen_dump();
  auto big_output = [&] {
    std::string text;
    for (int r = 0; r < 35; ++r) text += t().row_text(r) + "\n";
    return text;
  };
  ASSERT_TRUE(t().wait_until([&] { return big_output().find("VERSION 2") != std::string::npos; }, 5000))
      << t().screen_dump();
  EXPECT_EQ(big_output().find("USERS "), std::string::npos) << t().screen_dump();
  EXPECT_EQ(big_output().find("MYCALL "), std::string::npos) << t().screen_dump();

  // Typed text reaches the shown window's cmd: (VERSION's reply again there).
  type("VERSION");
  ASSERT_TRUE(t().wait_until([&] {
    const std::string o = big_output();
    const size_t first = o.find("VERSION 2");
    return first != std::string::npos && o.find("VERSION 2", first + 1) != std::string::npos;
  }, 5000)) << t().screen_dump();

  t().send(keys::alt('s'));
  ASSERT_TRUE(t().wait_for_text("No link stands.")) << t().screen_dump();
  t().resize({24, 80});
  ASSERT_TRUE(t().wait_for_row(19, "F1=HELP")) << t().screen_dump();
  EXPECT_TRUE(t().wait_for_text("No link stands.")) << t().screen_dump();
  EXPECT_TRUE(t().wait_for_text("< Status of the links >")) << t().screen_dump();
  t().send(keys::ESC);
  ASSERT_TRUE(t().wait_until([&] { return t().screen_dump().find("No link stands.") == std::string::npos; }))
      << t().screen_dump();
  EXPECT_NE(output().find("VERSION 2"), std::string::npos) << t().screen_dump();
}

// At 80x24 the output window is 19 rows: ALT-S's window fills it and the
// status row stays in sight below it.
TEST_F(Streams, TheLinkWindowAt80x24LeavesTheStatusRow) {
  ASSERT_TRUE(start("N0CALL", "SCREEN FILL")) << t().screen_dump();
  t().resize({24, 80});
  ASSERT_TRUE(t().wait_for_row(19, "F1=HELP")) << t().screen_dump();
  t().send(keys::alt('s'));
  ASSERT_TRUE(t().wait_for_text("No link stands.")) << t().screen_dump();
  EXPECT_NE(t().row_text(0).find("< Status of the links >"), std::string::npos) << t().screen_dump();
  EXPECT_TRUE(t().wait_for_row(19, "F1=HELP")) << t().screen_dump();
}
