#include "tools/tncsim/tnc_model.h"

#include <gtest/gtest.h>

namespace tncsim {
namespace {

class TncModelTest : public ::testing::Test {
 protected:
  std::string type(std::string_view bytes) { return tnc.receive(bytes, now); }
  std::string advance(int64_t ms) {
    now += ms;
    return tnc.tick(now);
  }
  // Everything that comes out while time runs on by ms, in small steps.
  std::string run_for(int64_t ms) {
    std::string out;
    for (int64_t end = now + ms; now < end;) out += advance(100);
    return out;
  }
  std::string connect(std::string_view call) {
    std::string out = type("c " + std::string(call) + "\r");
    return out + advance(1000);
  }

  int64_t now = 0;
  TncModel tnc{0};
};

TEST_F(TncModelTest, EchoesTypedLineThenAnswersAndPrompts) {
  struct Case {
    std::string_view typed;
    std::string_view answer;
  } cases[] = {
      {"\r", "\r\ncmd:"},
      {"mycall\r", "mycall\r\nMYCALL  N0CALL\r\ncmd:"},
      {"MYCALL\r", "MYCALL\r\nMYCALL  N0CALL\r\ncmd:"},
      {"my\r", "my\r\nMYCALL  N0CALL\r\ncmd:"},
      {"m\r", "m\r\nMONITOR OFF\r\ncmd:"},
      {"xyzzy\r", "xyzzy\r\n?EH\r\ncmd:"},
      {"da\r", "da\r\n?EH\r\ncmd:"},           // shorter than DAYtime's abbreviation
      {"mycalls\r", "mycalls\r\n?EH\r\ncmd:"},  // longer than the word
      {"  my  \r", "  my  \r\nMYCALL  N0CALL\r\ncmd:"},
      {"myx\x7f\r", "myx\b \b\r\nMYCALL  N0CALL\r\ncmd:"},
      {"my\r\n", "my\r\nMYCALL  N0CALL\r\ncmd:"},  // a terminal's LF is not a second line
      {"myc\x03\r", "myc\r\ncmd:\r\ncmd:"},         // Ctrl-C abandons the typed line
      {"c\r", "c\r\nLink state is: DISCONNECTED\r\ncmd:"},
      {"d\r", "d\r\n?not connected\r\ncmd:"},
  };
  for (const Case& c : cases) {
    TncModel fresh(0);
    EXPECT_EQ(fresh.receive(c.typed, 0), c.answer) << c.typed;
  }
}

TEST_F(TncModelTest, MycallSetThenShown) {
  EXPECT_EQ(type("mycall k1abc-7\r"), "mycall k1abc-7\r\nMYCALL was N0CALL\r\ncmd:");
  EXPECT_EQ(tnc.mycall(), "K1ABC-7");
  EXPECT_EQ(type("MY\r"), "MY\r\nMYCALL  K1ABC-7\r\ncmd:");
  EXPECT_EQ(type("my bad/call\r"), "my bad/call\r\n?bad parameter\r\ncmd:");
  EXPECT_EQ(tnc.mycall(), "K1ABC-7");
}

TEST_F(TncModelTest, DaytimeSetRunsOnFromTheSetTime) {
  EXPECT_EQ(type("dayt 940305070809\r"), "dayt 940305070809\r\ncmd:");
  advance(65'500);
  EXPECT_EQ(type("DAYTIME\r"), "DAYTIME\r\nDAYTIME 03/05/94 07:09:14\r\ncmd:");
  EXPECT_EQ(type("dayt 13\r"), "dayt 13\r\n?bad parameter\r\ncmd:");
}

TEST(TncDaytime, ParseAndFormatCalendar) {
  struct Case {
    std::string_view digits;
    int64_t plus_seconds;
    std::string_view shown;  // empty: rejected
  } cases[] = {
      {"940305070809", 0, "03/05/94 07:08:09"},
      {"9403050708", 0, "03/05/94 07:08:00"},
      {"991231235959", 1, "01/01/00 00:00:00"},
      {"000228120000", 86400, "02/29/00 12:00:00"},
      {"010228120000", 86400, "03/01/01 12:00:00"},
      {"260101000000", 0, "01/01/26 00:00:00"},
      {"941305070809", 0, ""},
      {"940332070809", 0, ""},
      {"940305240809", 0, ""},
      {"94030507080", 0, ""},
      {"94030507080x", 0, ""},
  };
  for (const Case& c : cases) {
    int64_t seconds = 0;
    bool ok = TncModel::parse_daytime(c.digits, &seconds);
    EXPECT_EQ(ok, !c.shown.empty()) << c.digits;
    if (ok) {
      EXPECT_EQ(TncModel::format_daytime(seconds + c.plus_seconds), c.shown) << c.digits;
    }
  }
}

// Our own connect is expected: no bell, so the terminal raises no incoming-connect notice.
TEST_F(TncModelTest, ConnectArrivesLaterWithoutBellThenConverse) {
  EXPECT_EQ(type("connect w1aw\r"), "connect w1aw\r\ncmd:");
  EXPECT_EQ(advance(999), "");
  EXPECT_FALSE(tnc.converse());
  EXPECT_EQ(advance(1), "*** CONNECTED to W1AW\r\n");
  EXPECT_TRUE(tnc.converse());
  EXPECT_TRUE(tnc.connected());
  EXPECT_EQ(tnc.next_event_ms(), -1);
}

// A station calling in rings, once our first contact is over, and only once.
TEST(TncModelCallIn, RingsForTheStationThatCallsInAfterTheFirstContact) {
  int64_t now = 0;
  TncModel tnc{0, {.call_in = "k1abc"}};
  auto run_for = [&](int64_t ms) {
    std::string out;
    for (int64_t end = now + ms; now < end;) out += tnc.tick(now += 100);
    return out;
  };
  EXPECT_EQ(run_for(10000), "") << "nobody calls before a contact";
  tnc.receive("c w1aw\r", now);
  EXPECT_EQ(run_for(1000), "*** CONNECTED to W1AW\r\n");
  tnc.receive("bye\r", now);
  std::string ended = run_for(1200);
  EXPECT_NE(ended.find("*** DISCONNECTED\r\ncmd:"), std::string::npos) << ended;
  EXPECT_EQ(run_for(2800), "") << "a pause after the contact";
  EXPECT_EQ(run_for(200), "\a*** CONNECTED to K1ABC\r\n");
  EXPECT_TRUE(tnc.converse());
  EXPECT_EQ(run_for(600), "Hello, K1ABC here, I saw you on the air. Send bye when you are done.\r\n");
  tnc.receive("hi\r", now);
  EXPECT_NE(run_for(600).find("Roger, you said: hi\r\n"), std::string::npos);
  tnc.receive("\x03" "d\r", now);
  EXPECT_FALSE(tnc.connected());
  tnc.receive("c w1aw\r", now);
  EXPECT_EQ(run_for(1000), "*** CONNECTED to W1AW\r\n") << "our connect after the call-in rings no more";
  tnc.receive("\x03" "d\r", now);
  EXPECT_EQ(run_for(10000), "") << "the station called once";
}

TEST_F(TncModelTest, ConverseLinesAreAnsweredUntilCtrlC) {
  connect("W1AW");
  EXPECT_EQ(type("mycall\r"), "mycall\r\n");  // text for the station, not a command
  std::string answer = run_for(1000);
  EXPECT_EQ(answer.find("Roger, you said: mycall\r\n"), 0u) << answer;
  EXPECT_EQ(answer.find("cmd:"), std::string::npos);

  EXPECT_EQ(type("\x03"), "cmd:");
  EXPECT_FALSE(tnc.converse());
  EXPECT_TRUE(tnc.connected());
  EXPECT_EQ(type("my\r"), "my\r\nMYCALL  N0CALL\r\ncmd:");
  EXPECT_EQ(type("c k2x\r"), "c k2x\r\n?already connected to W1AW\r\ncmd:");

  EXPECT_EQ(type("k\r"), "k\r\n");
  EXPECT_TRUE(tnc.converse());
  type("\x03");
  EXPECT_EQ(type("d\r"), "d\r\n*** DISCONNECTED\r\ncmd:");
  EXPECT_FALSE(tnc.connected());
}

TEST_F(TncModelTest, CtrlCInTheMiddleOfATypedConverseLine) {
  connect("W1AW");
  EXPECT_EQ(type("hal"), "hal");
  EXPECT_EQ(type("\x03"), "\r\ncmd:");
  EXPECT_EQ(run_for(2000), "");  // the abandoned line is never sent
}

TEST_F(TncModelTest, StationSaysByeAndDisconnects) {
  connect("W1AW");
  type("bye\r");
  std::string out = run_for(2000);
  EXPECT_EQ(out, "73 N0CALL, thanks for the contact.\r\n*** DISCONNECTED\r\ncmd:");
  EXPECT_FALSE(tnc.connected());
  EXPECT_FALSE(tnc.converse());
}

TEST_F(TncModelTest, DisconnectCancelsAPendingConnect) {
  type("c w1aw\r");
  EXPECT_EQ(type("d\r"), "d\r\n*** DISCONNECTED\r\ncmd:");
  EXPECT_EQ(run_for(3000), "");
  EXPECT_FALSE(tnc.connected());
}

TEST_F(TncModelTest, MonitorSendsVariedFramesUntilOff) {
  EXPECT_EQ(type("mon on\r"), "mon on\r\nMONITOR was OFF\r\ncmd:");
  std::string heard = run_for(20'000);
  std::vector<std::string> frames;
  for (size_t start = 0, end; (end = heard.find("\r\n", start)) != std::string::npos; start = end + 2)
    if (end > start) frames.push_back(heard.substr(start, end - start));
  ASSERT_GE(frames.size(), 5u) << heard;
  bool long_line = false;
  for (const std::string& f : frames) {
    EXPECT_NE(f.find('>'), std::string::npos) << f;
    EXPECT_NE(f.find(": "), std::string::npos) << f;
    long_line |= f.size() > 79;
  }
  EXPECT_TRUE(long_line);
  EXPECT_NE(frames[0], frames[1]);

  type("mon off\r");
  EXPECT_EQ(run_for(20'000), "");
}

TEST_F(TncModelTest, EchoOffAnswersWithoutRepeatingTheLine) {
  type("echo off\r");
  EXPECT_EQ(type("my\r"), "MYCALL  N0CALL\r\ncmd:");
}

}  // namespace
}  // namespace tncsim

namespace tncsim {
namespace {
TEST(TncModelGreeting, FirstCommandIsAnsweredThenGreetedOnce) {
  TncModel tnc(0, {.greeting = true});
  EXPECT_EQ(tnc.receive("\r", 0), "\r\ncmd:") << "an empty line is no command";
  std::string first = tnc.receive("mycall\r", 0);
  EXPECT_EQ(first.rfind("mycall\r\nMYCALL  N0CALL\r\nHello from the TNC simulator.", 0), 0u) << first;
  for (std::string_view hint : {"mycall", "monitor on", "connect W1AW", "Ctrl-C then Enter", "disconnect",
                                "F1 shows the keys", "ALT-X ends"})
    EXPECT_NE(first.find(hint), std::string::npos) << hint;
  EXPECT_TRUE(first.ends_with("\r\ncmd:"));
  size_t start = 0;
  for (size_t end; (end = first.find("\r\n", start)) != std::string::npos; start = end + 2)
    EXPECT_LE(end - start, 79u) << first.substr(start, end - start);
  EXPECT_EQ(tnc.receive("mycall\r", 0), "mycall\r\nMYCALL  N0CALL\r\ncmd:");

  TncModel quiet(0);
  EXPECT_EQ(quiet.receive("mycall\r", 0), "mycall\r\nMYCALL  N0CALL\r\ncmd:");
}
}  // namespace
}  // namespace tncsim
