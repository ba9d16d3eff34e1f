#include "tnc/monitor.h"

#include <gtest/gtest.h>

#include <functional>

namespace tnc {
namespace {

Ax25Address addr(std::string_view text, bool flag = false) {
  Ax25Address a;
  std::string reason;
  EXPECT_TRUE(ax25_parse_address(text, &a, &reason)) << text;
  a.flag = flag;
  return a;
}

Ax25Frame frame(std::string_view from, std::string_view to, Ax25Type type, bool command = true) {
  Ax25Frame f;
  f.source = addr(from);
  f.destination = addr(to);
  f.set_command(command);
  f.type = type;
  return f;
}

// The frames of a channel: each kind the monitor tells apart.
Ax25Frame ui() {
  Ax25Frame f = frame("N0AAA", "CQ", Ax25Type::UI);
  f.info = "hello\rsecond\nthird\r\n";
  return f;
}
Ax25Frame digipeated() {
  Ax25Frame f = ui();
  f.digipeaters = {addr("RELAY", true), addr("WIDE2-1")};
  f.info = "via";
  return f;
}
Ax25Frame iframe() {
  Ax25Frame f = frame("N0BBB", "N0CCC", Ax25Type::I);
  f.ns = 2;
  f.nr = 5;
  f.info = "text\r";
  return f;
}
Ax25Frame rr() {
  Ax25Frame f = frame("N0CCC", "N0BBB", Ax25Type::RR, false);
  f.nr = 3;
  f.poll_final = true;
  return f;
}
Ax25Frame sabm() {
  Ax25Frame f = frame("N0BBB", "N0CCC", Ax25Type::SABM);
  f.poll_final = true;
  return f;
}
Ax25Frame ssid7() {
  Ax25Frame f = frame("N0DDD-7", "APRS", Ax25Type::UI);
  f.info = "!4903.50N/07201.75W-";
  return f;
}
Ax25Frame netrom() {
  Ax25Frame f = frame("N0EEE", "NODES", Ax25Type::UI);
  f.pid = 0xCF;
  f.info = std::string("\xff" "NODE1 \a\x01\x02", 10);
  return f;
}

TEST(Monitor, SettingsAgainstFrames) {
  using Set = std::function<void(MonitorSettings&)>;
  auto filter = [](CallFilter MonitorSettings::*which, std::string_view text) -> Set {
    return [=](MonitorSettings& s) {
      std::string reason;
      ASSERT_TRUE((s.*which).parse(text, &reason)) << text << ": " << reason;
    };
  };
  Set none = [](MonitorSettings&) {};
  struct Row {
    const char* what;
    Set set;
    Ax25Frame frame;
    Seen how;
    bool links_up;
    std::string line;  // empty: not shown
  } rows[] = {
      {"UI by default", none, ui(), Seen::Heard, false, "N0AAA>CQ: hello\r\nsecond\r\nthird\r\n"},
      {"I by default", none, iframe(), Seen::Heard, false, "N0BBB>N0CCC <I S2 R5>: text\r\n"},
      {"S not by default", none, rr(), Seen::Heard, false, ""},
      {"U not by default", none, sabm(), Seen::Heard, false, ""},
      {"S with MCOM", [](MonitorSettings& s) { s.mcom = true; }, rr(), Seen::Heard, false,
       "N0CCC>N0BBB <RR R3 F>\r\n"},
      {"U with MCOM", [](MonitorSettings& s) { s.mcom = true; }, sabm(), Seen::Heard, false,
       "N0BBB>N0CCC <SABM P>\r\n"},
      {"digipeated, path shown", none, digipeated(), Seen::Heard, false, "N0AAA>CQ,RELAY*,WIDE2-1: via\r\n"},
      {"digipeated, MRPT OFF", [](MonitorSettings& s) { s.mrpt = false; }, digipeated(), Seen::Heard, false,
       "N0AAA>CQ: via\r\n"},
      {"while linked, MCON OFF", none, ui(), Seen::Heard, true, ""},
      {"while linked, MCON ON", [](MonitorSettings& s) { s.mcon = true; }, iframe(), Seen::Heard, true,
       "N0BBB>N0CCC <I S2 R5>: text\r\n"},
      {"ours, MXMIT OFF", none, ui(), Seen::Sent, false, ""},
      {"ours, MXMIT ON", [](MonitorSettings& s) { s.mxmit = true; }, iframe(), Seen::Sent, false,
       "N0BBB>N0CCC <I S2 R5> [sent]: text\r\n"},
      {"our link heard, MXMIT OFF", none, iframe(), Seen::OurLink, false, ""},
      {"our link heard, MXMIT ON", [](MonitorSettings& s) { s.mxmit = true; }, iframe(), Seen::OurLink, false,
       "N0BBB>N0CCC <I S2 R5>: text\r\n"},
      {"ours S frame needs MCOM too", [](MonitorSettings& s) { s.mxmit = true; }, rr(), Seen::Sent, false, ""},
      {"MFROM listed", filter(&MonitorSettings::from, "+N0AAA,N0BBB"), ui(), Seen::Heard, false,
       "N0AAA>CQ: hello\r\nsecond\r\nthird\r\n"},
      {"MFROM not listed", filter(&MonitorSettings::from, "+N0BBB"), ui(), Seen::Heard, false, ""},
      {"MFROM all but", filter(&MonitorSettings::from, "-n0aaa"), ui(), Seen::Heard, false, ""},
      {"MFROM all but others", filter(&MonitorSettings::from, "-N0BBB"), iframe(), Seen::Heard, false, ""},
      {"MFROM NONE", filter(&MonitorSettings::from, "NONE"), ui(), Seen::Heard, false, ""},
      {"MTO listed", filter(&MonitorSettings::to, "+CQ"), ui(), Seen::Heard, false,
       "N0AAA>CQ: hello\r\nsecond\r\nthird\r\n"},
      {"MTO not listed", filter(&MonitorSettings::to, "+CQ"), iframe(), Seen::Heard, false, ""},
      {"call without SSID: every SSID", filter(&MonitorSettings::from, "+N0DDD"), ssid7(), Seen::Heard, false,
       "N0DDD-7>APRS: !4903.50N/07201.75W-\r\n"},
      {"call with SSID: that one", filter(&MonitorSettings::from, "+N0DDD-1"), ssid7(), Seen::Heard, false, ""},
      {"call with its SSID", filter(&MonitorSettings::from, "+N0DDD-7"), ssid7(), Seen::Heard, false,
       "N0DDD-7>APRS: !4903.50N/07201.75W-\r\n"},
      {"MONITOR OFF", [](MonitorSettings& s) { s.on = false; }, ui(), Seen::Heard, false, ""},
      {"non-text PID named", none, netrom(), Seen::Heard, false, "N0EEE>NODES: (NET/ROM, 10 bytes)\r\n"},
  };
  for (Row& r : rows) {
    StationOutput out;
    Daytime clock;
    Monitor m(out, clock);
    m.settings().on = true;
    r.set(m.settings());
    m.frame(r.frame, r.how, r.links_up, 0);
    std::vector<WindowText> pieces = out.take();
    if (r.line.empty()) {
      EXPECT_TRUE(pieces.empty()) << r.what;
      continue;
    }
    ASSERT_EQ(pieces.size(), 1u) << r.what;
    EXPECT_EQ(pieces[0].window, 0) << r.what;
    EXPECT_EQ(pieces[0].kind, TextKind::Monitor) << r.what;
    EXPECT_EQ(pieces[0].text, r.line) << r.what;
  }
}

TEST(Monitor, StampsByDaytimeElseTheLocalClock) {
  StationOutput out;
  Daytime clock;
  Monitor m(out, clock);
  m.settings().on = true;
  m.settings().mstamp = true;
  m.frame(ui(), Seen::Heard, false, 0);
  EXPECT_EQ(out.take_text(), "N0AAA>CQ: hello\r\nsecond\r\nthird\r\n");  // no clock known: no stamp
  clock.set_local(1798117500, 1000);  // 12/24/26 13:05:00
  m.frame(digipeated(), Seen::Heard, false, 3000);
  EXPECT_EQ(out.take_text(), "N0AAA>CQ,RELAY*,WIDE2-1 [12/24/26 13:05:02]: via\r\n");
  clock.set(1798117500 + 3600, 3000);
  m.frame(digipeated(), Seen::Heard, false, 4000);
  EXPECT_EQ(out.take_text(), "N0AAA>CQ,RELAY*,WIDE2-1 [12/24/26 14:05:01]: via\r\n");
}

TEST(Monitor, FilterWordsReadBack) {
  struct Case {
    std::string_view typed, read_back;
    bool ok;
  } cases[] = {
      {"all", "ALL", true},        {"NONE", "NONE", true},
      {"+n0aaa,N0BBB-7", "+N0AAA,N0BBB-7", true},
      {"- N0AAA , N0CCC", "-N0AAA,N0CCC", true},
      {"N0AAA", "", false},        {"+", "", false},
      {"+bad/call", "", false},    {"+A,B,C,D,E,F,G,H,I", "", false},
  };
  for (const Case& c : cases) {
    CallFilter f;
    std::string reason;
    EXPECT_EQ(f.parse(c.typed, &reason), c.ok) << c.typed;
    if (c.ok) EXPECT_EQ(f.text(), c.read_back) << c.typed;
    else EXPECT_FALSE(reason.empty()) << c.typed;
  }
}

}  // namespace
}  // namespace tnc
