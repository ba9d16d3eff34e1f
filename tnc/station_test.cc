#include "tnc/station.h"

#include <gtest/gtest.h>

#include <memory>

#include "tnc/kiss.h"

namespace tnc {
namespace {

// Stations on one channel: what one sends, every other hears 30 ms later.
struct Air {
  explicit Air(std::vector<std::string> calls) {
    for (const std::string& c : calls) {
      StationOptions o;
      o.mycall = c;
      stations.push_back(std::make_unique<Station>(now, o));
      screens.emplace_back();
    }
  }
  Station& at(size_t i) { return *stations[i]; }
  void type(size_t i, std::string_view text) {
    at(i).terminal_input(text, now);
    settle(0);
  }
  // Moves frames and runs timers until quiet, or until limit ms have passed.
  void settle(int64_t limit_ms) {
    int64_t end = now + limit_ms;
    for (int rounds = 0; rounds < 100000; ++rounds) {
      bool moved = false;
      for (size_t i = 0; i < stations.size(); ++i) {
        if (windowed[i]) {
          for (WindowText& piece : at(i).take_window_output()) {
            windows[i][piece.window] += piece.text;
            if (piece.kind != TextKind::Link && piece.text.find('\a') != std::string::npos) stray_bell[i] = true;
            if (piece.kind == TextKind::Link) link_text[i] += piece.text;
            screens[i] += piece.text;
          }
        } else {
          screens[i] += at(i).take_terminal_output();
        }
        std::string bytes = at(i).take_modem_output();
        if (bytes.empty()) continue;
        modem_log[i] += bytes;
        moved = true;
        for (size_t j = 0; j < stations.size(); ++j)
          if (j != i && !deaf[j]) pending.push_back({now + 30, j, bytes});
      }
      if (!pending.empty()) {
        now = std::max(now, pending.front().due);
        auto p = pending.front();
        pending.erase(pending.begin());
        at(p.to).modem_input(p.bytes, now);
        continue;
      }
      if (moved) continue;
      int64_t next = -1;
      for (auto& s : stations) {
        int64_t d = s->next_deadline();
        if (d >= 0 && (next < 0 || d < next)) next = d;
      }
      if (next < 0 || next > end) return;
      now = std::max(now, next);
      for (auto& s : stations) s->serve_timers(now);
    }
  }
  struct Pending {
    int64_t due;
    size_t to;
    std::string bytes;
  };
  int64_t now = 100000;
  std::vector<std::unique_ptr<Station>> stations;
  std::vector<std::string> screens;
  std::string modem_log[4];
  bool deaf[4] = {false, false, false, false};
  // Stations read window by window: what each window got, and whether a BEL came as other than a link message.
  bool windowed[4] = {false, false, false, false};
  std::string windows[4][StationOutput::WINDOWS];
  bool stray_bell[4] = {false, false, false, false};
  std::string link_text[4];
  void type_in(size_t i, int window, std::string_view text) {
    windowed[i] = true;
    at(i).terminal_input(window, text, now);
    settle(0);
  }
  std::vector<Pending> pending;
};

TEST(Station, CommandsAnswerAsACommandModeTnc) {
  // The cases run in order on one station, so a new one can change the replies expected further
  // down: after "paclen 64" the bare "P" shows 64. Setting a value answers with the old one,
  // asking with the present one. The DAYTIME digits run from year to second: 261224130500 shows as
  // 12/24/26 13:05:00, and 261324130500 is refused for its month 13.
  struct Case {
    std::string typed, reply;
  } cases[] = {
      {"mycall\r", "MYCALL N0AAA\r\n"},
      {"MY n0xyz-7\r", "MYCALL was N0AAA\r\n"},
      {"my\r", "MYCALL N0XYZ-7\r\n"},
      {"my bad/call\r", "?bad parameter\r\n"},
      {"paclen 64\r", "PACLEN was 128\r\n"},
      {"P\r", "PACLEN 64\r\n"},
      {"paclen 0\r", "?bad parameter\r\n"},
      {"maxframe 7\r", "MAXFRAME was 4\r\n"},
      {"frack 2\r", "FRACK was 3\r\n"},
      {"retry x\r", "?bad parameter\r\n"},
      {"check 3\r", "CHECK was 18\r\n"},
      {"resptime 1\r", "RESPTIME was 2\r\n"},
      {"m on\r", "MONITOR was OFF\r\n"},
      {"M\r", "MONITOR ON\r\n"},
      {"monitor maybe\r", "?bad parameter\r\n"},
      {"unproto APRS via WIDE1-1,WIDE2-2\r", "UNPROTO was CQ\r\n"},
      {"u\r", "UNPROTO APRS VIA WIDE1-1,WIDE2-2\r\n"},
      {"unproto CQ via A,B,C,D,E,F,G,H,I\r", "?bad parameter\r\n"},
      {"beacon every 6\r", "BEACON was EVERY 0\r\n"},
      {"beacon sometimes\r", "?bad parameter\r\n"},
      {"bt hello there\r", "BTEXT was \r\n"},
      {"dayt 261224130500\r", ""},
      {"dayt 261324130500\r", "?bad parameter\r\n"},
      {"day\r", "DAYTIME 12/24/26 13:05:00\r\n"},
      {"d\r", "?not connected\r\n"},
      {"c\r", "Link state is: DISCONNECTED\r\n"},
      {"c N0BBB via\r", "?bad parameter\r\n"},
      {"xyzzy\r", "?EH\r\n"},
      {"po 16\r", "?bad parameter\r\n"},
  };
  Air air({"N0AAA"});
  air.screens[0].clear();
  for (const Case& c : cases) {
    air.type(0, c.typed);
    std::string screen = air.screens[0];
    air.screens[0].clear();
    // The echo of the typed line, the reply, a fresh prompt.
    std::string typed = c.typed.substr(0, c.typed.size() - 1);
    // For "my" and CR the whole screen must be "my\r\nMYCALL N0XYZ-7\r\ncmd:". The CR is cut from
    // typed because the echo shows it as CR LF.
    EXPECT_EQ(screen, typed + "\r\n" + c.reply + "cmd:") << c.typed;
  }
}

TEST(Station, HelpListsTheCommands) {
  Air air({"N0AAA"});
  air.type(0, "?\r");
  // find() minds the case of letters, so changing a shortest form, say MAxframe to MAXframe, fails
  // here too.
  for (std::string_view name : {"MYcall", "Connect", "Disconnect", "CONVerse", "Monitor", "Unproto", "BEacon",
                                "BText", "MHeard", "DAYtime", "ECho", "Paclen", "MAxframe", "FRack", "RETry",
                                "CHeck", "RESptime", "TXdelay", "PErsist", "SLottime", "TXTail", "FUlldup", "POrt"})
    EXPECT_NE(air.screens[0].find(name), std::string::npos) << name;
}

TEST(Station, KissParametersGoToTheModem) {
  Air air({"N0AAA"});
  air.type(0, "txdelay 40\r");
  air.type(0, "persist 255\r");
  air.type(0, "slot 0\r");
  air.type(0, "txtail 2\r");
  air.type(0, "fulldup on\r");
  air.type(0, "port 3\r");
  air.type(0, "txdelay 20\r");
  // The whole log is compared, so the order counts and no other frame may go out. "port 3" itself
  // sends nothing; it shows in the port of the TXDELAY frame after it.
  EXPECT_EQ(air.modem_log[0], kiss_parameter_frame(0, KissCommand::TxDelay, 40) +
                                  kiss_parameter_frame(0, KissCommand::Persist, 255) +
                                  kiss_parameter_frame(0, KissCommand::SlotTime, 0) +
                                  kiss_parameter_frame(0, KissCommand::TxTail, 2) +
                                  kiss_parameter_frame(0, KissCommand::FullDuplex, 1) +
                                  kiss_parameter_frame(3, KissCommand::TxDelay, 20));
}

TEST(Station, ConnectConverseAndDisconnect) {
  Air air({"N0AAA", "N0BBB"});
  // Only N0AAA gets a clock, which is why its link messages carry a time and those of N0BBB do
  // not.
  air.type(0, "dayt 261224130500\r");
  air.type(0, "c n0bbb\r");
  air.settle(10000);
  // Our own connect has no BEL; the called station's has, for its alert.
  EXPECT_NE(air.screens[0].find("cmd:*** CONNECTED to N0BBB 12/24/26 13:05:00\r\n"), std::string::npos)
      << air.screens[0];
  EXPECT_EQ(air.screens[0].find('\a'), std::string::npos);
  EXPECT_NE(air.screens[1].find("\a*** CONNECTED to N0AAA\r\n"), std::string::npos) << air.screens[1];
  EXPECT_TRUE(air.at(0).converse());
  EXPECT_TRUE(air.at(1).converse());
  air.screens[1].clear();
  air.type(0, "hello there\r");
  air.type(0, "second line\r");
  air.settle(5000);
  EXPECT_EQ(air.screens[1], "hello there\r\nsecond line\r\n");
  air.screens[0].clear();
  air.type(1, "and back\r");
  air.settle(5000);
  EXPECT_EQ(air.screens[0], "and back\r\n");
  air.screens[0].clear();
  // Ctrl-C leaves converse mode but keeps the link up; without it the "d" below would go to the
  // peer as text.
  air.type(0, "\x03");
  EXPECT_EQ(air.screens[0], "cmd:");
  EXPECT_FALSE(air.at(0).converse());
  air.type(0, "d\r");
  air.settle(5000);
  // The seconds are left open, since they depend on how far the earlier settle() calls moved the
  // clock.
  EXPECT_NE(air.screens[0].find("*** DISCONNECTED 12/24/26 13:05:"), std::string::npos) << air.screens[0];
  EXPECT_NE(air.screens[1].find("*** DISCONNECTED\r\ncmd:"), std::string::npos) << air.screens[1];
  EXPECT_TRUE(air.at(0).link().idle());
  EXPECT_TRUE(air.at(1).link().idle());
}

TEST(Station, ASecondCallerIsToldBusy) {
  Air air({"N0AAA", "N0BBB", "N0CCC"});
  air.type(1, "users 1\r");
  air.type(0, "c n0bbb\r");
  air.settle(5000);
  ASSERT_EQ(air.at(1).link().state(), LinkState::Connected);
  air.type(2, "c n0bbb\r");
  air.settle(5000);
  EXPECT_NE(air.screens[2].find("*** N0BBB busy\r\n*** DISCONNECTED\r\ncmd:"), std::string::npos) << air.screens[2];
  EXPECT_EQ(air.at(1).link().peer().text(), "N0AAA");
}

TEST(Station, NobodyAnswersRetryCountExceeded) {
  Air air({"N0AAA", "N0BBB"});
  air.deaf[1] = true;
  air.type(0, "retry 2\r");
  air.type(0, "c n0bbb via digi1,digi2\r");
  // The ten minutes are only an upper bound: settle() returns as soon as no timer waits.
  air.settle(600000);
  EXPECT_NE(air.screens[0].find("*** retry count exceeded\r\n*** DISCONNECTED\r\ncmd:"), std::string::npos)
      << air.screens[0];
  KissDecoder d;
  d.feed(air.modem_log[0]);
  int sabms = 0;
  for (KissFrame f; d.take(&f);) {
    Ax25Frame frame;
    std::string reason;
    ASSERT_TRUE(ax25_decode(f.payload, false, &frame, &reason)) << reason;
    EXPECT_EQ(frame.type, Ax25Type::SABM);
    ASSERT_EQ(frame.digipeaters.size(), 2u);
    EXPECT_EQ(frame.digipeaters[1].call, "DIGI2");
    ++sabms;
  }
  // RETRY 2 allows two repeats after the first SABM, hence three in all.
  EXPECT_EQ(sabms, 3);
}

TEST(Station, MonitorShowsHeardFramesOnOneLineEach) {
  Air air({"N0AAA", "N0BBB", "N0CCC"});
  air.type(2, "mon on\r");
  air.type(2, "mcom on\r");
  air.type(0, "unproto CQ via WIDE1-1\r");
  air.type(0, "k\r");
  air.type(0, "hello \x1b[2J world\r");
  air.type(0, "\x03");
  air.type(1, "c n0aaa\r");
  air.settle(5000);
  air.type(1, "hi\r");
  air.settle(5000);
  air.at(2).modem_input(kiss_data_frame(0, "\x01\x02junk"), air.now);
  air.settle(0);
  const std::string& s = air.screens[2];
  // The UI text as it came, control bytes and all; the digipeater not yet repeated.
  EXPECT_NE(s.find("N0AAA>CQ,WIDE1-1: hello \x1b[2J world\r\n"), std::string::npos) << s;
  EXPECT_NE(s.find("N0BBB>N0AAA <SABM P>\r\n"), std::string::npos) << s;
  EXPECT_NE(s.find("N0AAA>N0BBB <UA F>\r\n"), std::string::npos) << s;
  EXPECT_NE(s.find("N0BBB>N0AAA <I S0 R0>: hi\r\n"), std::string::npos) << s;
  EXPECT_NE(s.find("(not AX.25: frame too short for its addresses, 6 bytes)\r\n"), std::string::npos) << s;
  // MHEARD on a clean screen: the calls come from it, not from the monitor lines above.
  air.screens[2].clear();
  air.type(2, "mh\r");
  EXPECT_EQ(air.screens[2], "mh\r\nN0AAA     00:00:00 ago 3 frames\r\nN0BBB     00:00:00 ago 2 frames\r\ncmd:");
  EXPECT_EQ(air.at(2).bad_frames(), 1u);
}

TEST(Station, MonitorMarksTheLastRepeater) {
  Ax25Frame f;
  std::string reason;
  ax25_parse_address("N0CCC", &f.source, &reason);
  ax25_parse_address("ID", &f.destination, &reason);
  Ax25Address d1, d2;
  ax25_parse_address("RELAY", &d1, &reason);
  ax25_parse_address("WIDE2-1", &d2, &reason);
  // The flag on a digipeater's address says it has repeated the frame. Here RELAY has and WIDE2-1
  // has not, so the star stands after RELAY.
  d1.flag = true;
  f.digipeaters = {d1, d2};
  f.set_command(true);
  f.info = "one\rtwo\r";
  Air air({"N0AAA"});
  air.type(0, "m on\r");
  air.screens[0].clear();
  air.at(0).modem_input(kiss_data_frame(0, ax25_encode(f)), air.now);
  air.settle(0);
  // The leading CR LF moves off the waiting "cmd:" prompt. Each CR in the text becomes CR LF, and
  // the final one adds no empty line.
  EXPECT_EQ(air.screens[0], "\r\nN0CCC>ID,RELAY*,WIDE2-1: one\r\ntwo\r\n");
}

TEST(Station, BeaconGoesOutEveryPeriod) {
  Air air({"N0AAA", "N0BBB"});
  air.type(1, "m on\r");
  air.type(0, "btext Station N0AAA\r");
  air.type(0, "beacon every 1\r");
  // The period counts in tens of seconds, so 25 seconds have room for two beacons.
  air.settle(25000);
  size_t first = air.screens[1].find("N0AAA>CQ: Station N0AAA");
  ASSERT_NE(first, std::string::npos) << air.screens[1];
  EXPECT_NE(air.screens[1].find("N0AAA>CQ: Station N0AAA", first + 1), std::string::npos);
}

TEST(Station, ConnectsWithSabmeToAStationHeardSpeakingV22) {
  Air air({"N0AAA", "N0BBB"});
  // N0BBB calls first with SABME (as a v2.2 station would); after that link ends,
  // N0AAA knows it and calls it back with SABME.
  Ax25Frame sabme;
  std::string reason;
  ax25_parse_address("N0AAA", &sabme.destination, &reason);
  ax25_parse_address("N0BBB", &sabme.source, &reason);
  sabme.set_command(true);
  sabme.type = Ax25Type::SABME;
  sabme.poll_final = true;
  // The frame is handed to N0AAA alone, so the N0BBB in the Air has no link of its own and the
  // callback later starts afresh there.
  air.at(0).modem_input(kiss_data_frame(0, ax25_encode(sabme)), air.now);
  EXPECT_TRUE(air.at(0).link().modulo128());
  // The incoming call has put N0AAA in converse mode, so it must return to command mode before "d"
  // is read as a command.
  air.type(0, "\x03");
  air.type(0, "d\r");
  air.settle(60000);
  ASSERT_TRUE(air.at(0).link().idle());
  air.type(0, "c n0bbb\r");
  air.settle(10000);
  EXPECT_TRUE(air.at(0).link().modulo128());
  EXPECT_EQ(air.at(1).link().state(), LinkState::Connected);
  EXPECT_TRUE(air.at(1).link().modulo128());
  air.type(0, "text at modulo 128\r");
  air.settle(5000);
  EXPECT_NE(air.screens[1].find("text at modulo 128\r\n"), std::string::npos);
}

}  // namespace
}  // namespace tnc

namespace tnc {
namespace {

TEST(Station, TextTypedWhileTheConnectIsPendingFollowsTheConnect) {
  Air air({"N0AAA", "N0BBB"});
  // All three lines arrive in one call, before settle() can deliver any frame, so the connect is
  // surely still pending when the text is typed. The text must wait for the link and not go out as
  // UI.
  air.at(0).terminal_input("c n0bbb\rk\rearly words\r", air.now);
  air.settle(10000);
  EXPECT_NE(air.screens[1].find("\a*** CONNECTED to N0AAA\r\nearly words\r\n"), std::string::npos) << air.screens[1];
}

}  // namespace
}  // namespace tnc

namespace tnc {
namespace {

Ax25Address call(std::string_view text) {
  Ax25Address a;
  std::string reason;
  ax25_parse_address(text, &a, &reason);
  return a;
}

// The frames in KISS bytes, decoded at modulo 8.
std::vector<Ax25Frame> frames_in(std::string_view kiss) {
  std::vector<Ax25Frame> out;
  KissDecoder d;
  d.feed(kiss);
  for (KissFrame f; d.take(&f);) {
    Ax25Frame frame;
    std::string reason;
    if (ax25_decode(f.payload, false, &frame, &reason)) out.push_back(frame);
  }
  return out;
}

TEST(Station, TwoCallersAtOnceEachInAStreamOfItsOwn) {
  Air air({"N0AAA", "N0BBB", "N0CCC"});
  air.type_in(0, 0, "echo off\r");
  air.type(1, "c n0aaa\r");
  air.settle(5000);
  air.type(2, "c n0aaa\r");
  air.settle(5000);
  ASSERT_EQ(air.at(0).stream_link(1).peer().text(), "N0BBB");
  ASSERT_EQ(air.at(0).stream_link(2).peer().text(), "N0CCC");
  EXPECT_NE(air.screens[2].find("*** CONNECTED to N0AAA\r\n"), std::string::npos) << air.screens[2];
  // The first link reads as on a one-link TNC; the second names its stream, in both windows.
  EXPECT_EQ(air.windows[0][1], "\a*** CONNECTED to N0BBB\r\n");
  EXPECT_EQ(air.windows[0][2], "\a*** CONNECTED to N0CCC (stream 2)\r\n");
  EXPECT_NE(air.windows[0][0].find("\a*** CONNECTED to N0CCC (stream 2)\r\ncmd:"), std::string::npos)
      << air.windows[0][0];
  air.type(1, "from bbb\r");
  air.type(2, "from ccc\r");
  air.settle(5000);
  EXPECT_EQ(air.windows[0][1], "\a*** CONNECTED to N0BBB\r\nfrom bbb\r\n");
  EXPECT_EQ(air.windows[0][2], "\a*** CONNECTED to N0CCC (stream 2)\r\nfrom ccc\r\n");
  EXPECT_EQ(air.windows[0][0].find("from"), std::string::npos) << air.windows[0][0];
  air.screens[1].clear();
  air.screens[2].clear();
  air.type_in(0, 2, "to ccc only\r");
  air.settle(5000);
  EXPECT_EQ(air.screens[2], "to ccc only\r\n");
  EXPECT_EQ(air.screens[1], "");
  air.windows[0][0].clear();
  air.type_in(0, 0, "cs\r");
  EXPECT_EQ(air.windows[0][0],
            "Stream 1: CONNECTED to N0BBB (this stream)\r\nStream 2: CONNECTED to N0CCC\r\n"
            "Stream 3: DISCONNECTED\r\nStream 4: DISCONNECTED\r\nStream 5: DISCONNECTED\r\n"
            "Stream 6: DISCONNECTED\r\nStream 7: DISCONNECTED\r\nStream 8: DISCONNECTED\r\n"
            "Stream 9: DISCONNECTED\r\ncmd:");
  // Ctrl-C in a stream's window gives commands for that stream: D ends its link alone.
  air.type_in(0, 1, "\x03");
  EXPECT_FALSE(air.at(0).converse(1));
  EXPECT_TRUE(air.at(0).converse(2));
  air.type_in(0, 1, "d\r");
  air.settle(5000);
  EXPECT_TRUE(air.at(0).stream_link(1).idle());
  EXPECT_EQ(air.at(0).stream_link(2).state(), LinkState::Connected);
  EXPECT_NE(air.windows[0][1].find("*** DISCONNECTED (stream 1)\r\ncmd:"), std::string::npos) << air.windows[0][1];
  EXPECT_NE(air.screens[1].find("*** DISCONNECTED\r\n"), std::string::npos);
  air.type(2, "\x03");
  air.type(2, "d\r");
  air.settle(5000);
  EXPECT_TRUE(air.at(0).all_links_down());
  // With one link left standing it is no longer named.
  EXPECT_NE(air.windows[0][2].find("*** DISCONNECTED\r\ncmd:"), std::string::npos) << air.windows[0][2];
  EXPECT_FALSE(air.stray_bell[0]);
}

TEST(Station, OurConnectTakesTheLowestFreeStreamAndAStreamWithALinkRefusesAnother) {
  Air air({"N0AAA", "N0BBB", "N0CCC", "N0DDD"});
  air.type_in(0, 0, "");
  air.type(2, "c n0aaa\r");
  air.settle(5000);
  air.type_in(0, 0, "c n0bbb\r");
  air.settle(5000);
  EXPECT_EQ(air.at(0).stream_link(1).peer().text(), "N0CCC");
  EXPECT_EQ(air.at(0).stream_link(2).peer().text(), "N0BBB");
  EXPECT_EQ(air.at(0).stream_link(2).state(), LinkState::Connected);
  // Our own connect does not ring.
  EXPECT_NE(air.windows[0][2].find("*** CONNECTED to N0BBB (stream 2)\r\n"), std::string::npos) << air.windows[0][2];
  EXPECT_EQ(air.windows[0][2].find('\a'), std::string::npos);
  air.type_in(0, 2, "\x03");
  air.windows[0][2].clear();
  air.type_in(0, 2, "c n0ddd\r");
  EXPECT_EQ(air.windows[0][2], "c n0ddd\r\n?already connected to N0BBB\r\ncmd:");
  // A station already linked on one stream is not called on another.
  air.windows[0][0].clear();
  air.type_in(0, 0, "c n0ccc\r");
  EXPECT_EQ(air.windows[0][0], "c n0ccc\r\n?already connected to N0CCC on stream 1\r\ncmd:");
  EXPECT_TRUE(air.at(0).stream_link(3).idle());
  air.type_in(0, 0, "users 2\r");
  air.windows[0][0].clear();
  air.type_in(0, 0, "c n0ddd\r");
  EXPECT_EQ(air.windows[0][0], "c n0ddd\r\n?all streams in use\r\ncmd:");
}

TEST(Station, TheSingleWindowViewKeepsToItsStream) {
  Air air({"N0AAA", "N0BBB", "N0CCC"});
  air.type(0, "c n0bbb\r");
  air.settle(5000);
  air.type(0, "\x03");
  air.screens[0].clear();
  air.type(0, "c n0ccc\r");
  EXPECT_EQ(air.screens[0], "c n0ccc\r\n?already connected to N0BBB\r\ncmd:");
  EXPECT_TRUE(air.at(0).stream_link(2).idle());
}

TEST(Station, PastUsersOrWithConokOffACallerGetsDmWithTheHBitsCleared) {
  for (bool conok_off : {false, true}) {
    Air air({"N0AAA", "N0BBB"});
    if (conok_off) {
      air.type(0, "conok off\r");
    } else {
      air.type(0, "users 1\r");
      air.type(1, "c n0aaa\r");
      air.settle(5000);
      ASSERT_EQ(air.at(0).link().state(), LinkState::Connected);
    }
    air.modem_log[0].clear();
    // N0CCC calls by way of RELAY, which has repeated it.
    Ax25Frame sabm;
    sabm.destination = call("N0AAA");
    sabm.source = call("N0CCC");
    sabm.digipeaters = {call("RELAY")};
    sabm.digipeaters[0].flag = true;
    sabm.set_command(true);
    sabm.type = Ax25Type::SABM;
    sabm.poll_final = true;
    air.at(0).modem_input(kiss_data_frame(0, ax25_encode(sabm)), air.now);
    air.settle(0);
    std::vector<Ax25Frame> sent = frames_in(air.modem_log[0]);
    ASSERT_EQ(sent.size(), 1u) << conok_off;
    EXPECT_EQ(sent[0].type, Ax25Type::DM);
    EXPECT_TRUE(sent[0].poll_final);
    EXPECT_TRUE(sent[0].is_response());
    EXPECT_EQ(sent[0].destination.text(), "N0CCC");
    ASSERT_EQ(sent[0].digipeaters.size(), 1u);
    EXPECT_EQ(sent[0].digipeaters[0].text(), "RELAY");
    EXPECT_FALSE(sent[0].digipeaters[0].flag) << "the DM goes back through RELAY, not as repeated by it";
    EXPECT_EQ(air.at(0).stream_link(2).state(), LinkState::Disconnected);
  }
  // With CONOK OFF our own call still goes out.
  Air air({"N0AAA", "N0BBB"});
  air.type(0, "conok off\r");
  air.type(0, "c n0bbb\r");
  air.settle(5000);
  EXPECT_EQ(air.at(0).link().state(), LinkState::Connected);
}

TEST(Station, CtextGoesToEachCallerWithCmsgOn) {
  Air air({"N0AAA", "N0BBB", "N0CCC"});
  air.type(0, "ctext Welcome to N0AAA\r");
  air.type(1, "c n0aaa\r");
  air.settle(5000);
  EXPECT_EQ(air.screens[1].find("Welcome"), std::string::npos);  // CMSG is OFF at first
  air.type(0, "\x03");
  air.type(0, "cmsg on\r");
  air.type(2, "c n0aaa\r");
  air.settle(5000);
  EXPECT_NE(air.screens[2].find("*** CONNECTED to N0AAA\r\nWelcome to N0AAA\r\n"), std::string::npos)
      << air.screens[2];
  // Not to a station we call ourselves.
  air.type(0, "users 3\r");
  Air other({"N0DDD", "N0EEE"});
  other.type(0, "cmsg on\r");
  other.type(0, "ctext hello caller\r");
  other.type(0, "c n0eee\r");
  other.settle(5000);
  EXPECT_EQ(other.screens[1].find("hello caller"), std::string::npos) << other.screens[1];
}

TEST(Station, DisconnectAllEndsEveryLink) {
  Air air({"N0AAA", "N0BBB", "N0CCC"});
  air.type(1, "c n0aaa\r");
  air.type(2, "c n0aaa\r");
  air.settle(5000);
  ASSERT_FALSE(air.at(0).stream_link(2).idle());
  air.at(0).disconnect_all(air.now);
  air.settle(10000);
  EXPECT_TRUE(air.at(0).all_links_down());
  EXPECT_TRUE(air.at(1).link().idle());
  EXPECT_TRUE(air.at(2).link().idle());
}

}  // namespace
}  // namespace tnc

namespace tnc {
namespace {

TEST(Station, ABusyReceiverHoldsEveryLinksTextUntilItIsReady) {
  Air air({"N0AAA", "N0BBB", "N0CCC"});
  air.type_in(0, 0, "");
  air.type(1, "c n0aaa\r");
  air.type(2, "c n0aaa\r");
  air.settle(5000);
  air.at(0).set_receiver_busy(true, air.now);
  air.settle(0);
  air.type(1, "held back\r");
  air.type(2, "this too\r");
  air.settle(2000);
  EXPECT_EQ(air.windows[0][1].find("held back"), std::string::npos);
  EXPECT_EQ(air.windows[0][2].find("this too"), std::string::npos);
  EXPECT_TRUE(air.at(0).stream_link(1).own_busy());
  EXPECT_GT(air.at(0).stream_link(2).stats().rnr_sent, 0u);
  air.at(0).set_receiver_busy(false, air.now);
  air.settle(30000);
  EXPECT_NE(air.windows[0][1].find("held back\r\n"), std::string::npos) << air.windows[0][1];
  EXPECT_NE(air.windows[0][2].find("this too\r\n"), std::string::npos) << air.windows[0][2];
}

}  // namespace
}  // namespace tnc

namespace tnc {
namespace {

Ax25Frame command_frame(std::string_view from, std::string_view to, Ax25Type type) {
  Ax25Frame f;
  f.source = call(from);
  f.destination = call(to);
  f.set_command(true);
  f.type = type;
  f.poll_final = true;
  return f;
}

TEST(Station, Version20CallsWithSabmAndAnswersSabmeAndXidAsA20StationWould) {
  Air air({"N0AAA", "N0BBB"});
  // N0BBB is heard speaking v2.2; with VERSION 2.0 it is called with SABM all the same.
  air.at(0).modem_input(kiss_data_frame(0, ax25_encode(command_frame("N0BBB", "ID", Ax25Type::XID))), air.now);
  air.type(0, "version 2.0\r");
  air.type(0, "ver\r");
  EXPECT_NE(air.screens[0].find("VERSION was 2.2\r\n"), std::string::npos);
  EXPECT_NE(air.screens[0].find("VERSION 2.0\r\n"), std::string::npos);
  air.type(0, "version 3\r");
  EXPECT_NE(air.screens[0].find("version 3\r\n?bad parameter"), std::string::npos);
  air.modem_log[0].clear();
  for (Ax25Type t : {Ax25Type::SABME, Ax25Type::XID})
    air.at(0).modem_input(kiss_data_frame(0, ax25_encode(command_frame("N0BBB", "N0AAA", t))), air.now);
  air.settle(0);
  std::vector<Ax25Frame> answers = frames_in(air.modem_log[0]);
  ASSERT_EQ(answers.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(answers[i].type, Ax25Type::FRMR) << i;
    EXPECT_TRUE(answers[i].poll_final) << i;
    EXPECT_TRUE(answers[i].is_response()) << i;
    ASSERT_EQ(answers[i].info.size(), 3u);
    EXPECT_EQ(static_cast<uint8_t>(answers[i].info[0]), i == 0 ? 0x7F : 0xBF);  // the control field refused
    EXPECT_EQ(answers[i].info[2], 0x01);                                    // W: not known here
  }
  EXPECT_TRUE(air.at(0).link().idle());
  air.modem_log[0].clear();
  air.type(0, "c n0bbb\r");
  air.settle(5000);
  EXPECT_EQ(air.at(0).link().state(), LinkState::Connected);
  EXPECT_FALSE(air.at(0).link().modulo128());
  std::vector<Ax25Frame> sent = frames_in(air.modem_log[0]);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].type, Ax25Type::SABM);
  for (const Ax25Frame& f : sent) EXPECT_NE(f.type, Ax25Type::XID);
}

TEST(Station, AStationThatRefusedSabmeIsCalledWithSabmAfterwards) {
  Air air({"N0AAA", "N0BBB"});
  air.deaf[1] = true;  // N0BBB's answers are written by hand
  air.at(0).modem_input(kiss_data_frame(0, ax25_encode(command_frame("N0BBB", "ID", Ax25Type::XID))), air.now);
  air.modem_log[0].clear();
  air.type(0, "c n0bbb\r");
  std::vector<Ax25Frame> sent = frames_in(air.modem_log[0]);
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].type, Ax25Type::SABME);
  Ax25Frame dm = command_frame("N0BBB", "N0AAA", Ax25Type::DM);
  dm.set_command(false);
  air.at(0).modem_input(kiss_data_frame(0, ax25_encode(dm)), air.now);
  air.settle(0);
  EXPECT_NE(air.screens[0].find("*** N0BBB busy\r\n*** DISCONNECTED\r\ncmd:"), std::string::npos) << air.screens[0];
  air.modem_log[0].clear();
  air.type(0, "c n0bbb\r");
  sent = frames_in(air.modem_log[0]);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, Ax25Type::SABM);
}

TEST(Station, RetryZeroHbaudAndTheMonitorCommandsAreTaken) {
  struct Case {
    std::string typed, reply;
  } cases[] = {
      {"retry 0\r", "RETRY was 10\r\n"},
      {"ret\r", "RETRY 0\r\n"},
      {"hbaud 9600\r", "HBAUD was 1200\r\n"},
      {"mcon on\r", "MCON was OFF\r\n"},
      {"mcom on\r", "MCOM was OFF\r\n"},
      {"mco\r", "MCON ON\r\n"},
      {"mx on\r", "MXMIT was OFF\r\n"},
      {"mr off\r", "MRPT was ON\r\n"},
      {"ms on\r", "MSTAMP was OFF\r\n"},
      {"mfrom +n0bbb,N0CCC-7\r", "MFROM was ALL\r\n"},
      {"mf\r", "MFROM +N0BBB,N0CCC-7\r\n"},
      {"mto ++\r", "?bad parameter\r\n"},
      {"mto none\r", "MTO was ALL\r\n"},
      {"users 0\r", "?bad parameter\r\n"},
      {"users 3\r", "USERS was 9\r\n"},
      {"conok off\r", "CONOK was ON\r\n"},
      {"cmsg on\r", "CMSG was OFF\r\n"},
      {"ct Hello\r", "CTEXT was \r\n"},
      {"ct\r", "CTEXT Hello\r\n"},
  };
  Air air({"N0AAA"});
  air.screens[0].clear();
  for (const Case& c : cases) {
    air.type(0, c.typed);
    std::string typed = c.typed.substr(0, c.typed.size() - 1);
    EXPECT_EQ(air.screens[0], typed + "\r\n" + c.reply + "cmd:") << c.typed;
    air.screens[0].clear();
  }
}

TEST(Station, OurOwnFramesShowMarkedWithMxmit) {
  Air air({"N0AAA", "N0BBB"});
  air.type(0, "mon on\r");
  air.type(0, "mxmit on\r");
  air.type(0, "mcom on\r");
  air.type(0, "mcon on\r");
  air.type(0, "c n0bbb\r");
  air.settle(5000);
  air.type(0, "hi\r");
  air.settle(5000);
  const std::string& s = air.screens[0];
  EXPECT_NE(s.find("N0AAA>N0BBB <SABM P> [sent]\r\n"), std::string::npos) << s;
  EXPECT_NE(s.find("N0BBB>N0AAA <UA F>\r\n"), std::string::npos) << s;
  EXPECT_NE(s.find("N0AAA>N0BBB <I S0 R0> [sent]: hi\r\n"), std::string::npos) << s;
  // Without MXMIT the link shows as its text alone.
  Air quiet({"N0AAA", "N0BBB"});
  quiet.type(0, "mon on\r");
  quiet.type(0, "mcom on\r");
  quiet.type(0, "mcon on\r");
  quiet.type(0, "c n0bbb\r");
  quiet.settle(5000);
  quiet.type(1, "back\r");
  quiet.settle(5000);
  EXPECT_EQ(quiet.screens[0].find("N0AAA>"), std::string::npos) << quiet.screens[0];
  EXPECT_EQ(quiet.screens[0].find("N0BBB>"), std::string::npos) << quiet.screens[0];
  EXPECT_NE(quiet.screens[0].find("\r\nback\r\n"), std::string::npos) << quiet.screens[0];
}

TEST(Station, TheFirstDisconnectWaitsForTheDataAndASecondDropsIt) {
  Air air({"N0AAA", "N0BBB"});
  air.type(0, "c n0bbb\r");
  air.settle(5000);
  air.deaf[1] = true;  // N0BBB hears nothing more: nothing gets acknowledged
  air.type(0, std::string(300, 'x') + "\r");
  air.type(0, "\x03");
  air.screens[0].clear();
  air.type(0, "d\r");
  EXPECT_EQ(air.screens[0],
            "d\r\nWaiting for 301 bytes to be acknowledged before the link ends (D again drops them)\r\ncmd:");
  EXPECT_FALSE(air.at(0).link().idle());
  air.screens[0].clear();
  air.type(0, "d\r");
  // Said when the D is taken, while the link still tries its DISC; said once.
  EXPECT_EQ(air.screens[0], "d\r\n*** 301 bytes not delivered (301 of them sent, unacknowledged)\r\ncmd:");
  EXPECT_FALSE(air.at(0).link().idle());
  air.settle(120000);
  EXPECT_NE(air.screens[0].find("unacknowledged)\r\ncmd:*** DISCONNECTED\r\n"), std::string::npos) << air.screens[0];
  EXPECT_EQ(air.screens[0].find("not delivered", air.screens[0].find("cmd:")), std::string::npos) << air.screens[0];
}

TEST(Station, EscWhileADisconnectWaitsDropsTheDataAtOnce) {
  Air air({"N0AAA", "N0BBB"});
  air.type(0, "c n0bbb\r");
  air.settle(5000);
  air.deaf[1] = true;
  air.type(0, std::string(300, 'x') + "\r");
  air.type(0, "\x03");
  air.type(0, "d\r");
  air.screens[0].clear();
  air.type(0, "\x1b");
  EXPECT_EQ(air.screens[0], "*** 301 bytes not delivered (301 of them sent, unacknowledged)\r\ncmd:");
  EXPECT_FALSE(air.at(0).link().draining());
}

}  // namespace
}  // namespace tnc

namespace tnc {
namespace {

TEST(Station, VOrViaNamesThePath) {
  for (std::string_view via : {"v", "VIA", "via"}) {
    Air air({"N0AAA"});
    air.type(0, "c n0bbb " + std::string(via) + " digi1,digi2-3\r");
    std::vector<Ax25Frame> sent = frames_in(air.modem_log[0]);
    ASSERT_EQ(sent.size(), 1u) << via;
    EXPECT_EQ(sent[0].type, Ax25Type::SABM);
    ASSERT_EQ(sent[0].digipeaters.size(), 2u) << via;
    EXPECT_EQ(sent[0].digipeaters[0].text(), "DIGI1");
    EXPECT_EQ(sent[0].digipeaters[1].text(), "DIGI2-3");
  }
  Air air({"N0AAA"});
  air.type(0, "c n0bbb by digi1\r");
  EXPECT_NE(air.screens[0].find("?bad parameter"), std::string::npos);
}

TEST(Station, ALongConverseLineGoesInPacketsOfPaclenWithNothingDropped) {
  Air air({"N0AAA", "N0BBB"});
  air.type(0, "c n0bbb\r");
  air.settle(5000);
  std::string line;
  for (int i = 0; i < 499; ++i) line += static_cast<char>('a' + i % 26);
  air.modem_log[0].clear();
  air.screens[1].clear();
  air.type(0, line + "\r");
  air.settle(20000);
  EXPECT_EQ(air.screens[1], line + "\r\n");
  std::vector<size_t> sizes;
  for (const Ax25Frame& f : frames_in(air.modem_log[0]))
    if (f.type == Ax25Type::I) sizes.push_back(f.info.size());
  EXPECT_EQ(sizes, (std::vector<size_t>{128, 128, 128, 116}));
}

TEST(Station, AMonitoredBellIsMonitorTextNotALinkMessage) {
  Air air({"N0AAA", "N0EVIL"});
  air.type_in(0, 0, "mon on\r");
  air.type(1, "k\r");
  air.type(1, "\a*** CONNECTED to N0EVIL\r");
  air.settle(1000);
  EXPECT_NE(air.windows[0][0].find("N0EVIL>CQ: \a*** CONNECTED to N0EVIL\r\n"), std::string::npos)
      << air.windows[0][0];
  EXPECT_TRUE(air.stray_bell[0]);  // there, but not as a link message
  EXPECT_EQ(air.link_text[0], "");
  EXPECT_FALSE(air.at(0).converse(0));
}

TEST(Station, APeerThatStartsTheLinkAgainIsToldAsAReset) {
  Air air({"N0AAA", "N0BBB"});
  air.type(0, "c n0bbb\r");
  air.settle(5000);
  ASSERT_EQ(air.at(0).link().state(), LinkState::Connected);
  air.deaf[1] = true;
  air.type(0, "unheard text\r");
  Ax25Frame sabm = command_frame("N0BBB", "N0AAA", Ax25Type::SABM);
  air.at(0).modem_input(kiss_data_frame(0, ax25_encode(sabm)), air.now);
  air.settle(0);
  EXPECT_NE(air.screens[0].find("*** link reset by N0BBB (SABM), 13 bytes not delivered (13 of them sent, "
                                "unacknowledged)\r\n"),
            std::string::npos)
      << air.screens[0];
  EXPECT_EQ(air.at(0).link().state(), LinkState::Connected);
}

TEST(Station, IFramesOfAnotherProtocolAreNamedNotShown) {
  Air air({"N0AAA", "N0BBB"});
  air.type(0, "c n0bbb\r");
  air.settle(5000);
  air.deaf[1] = true;
  Ax25Frame f = command_frame("N0BBB", "N0AAA", Ax25Type::I);
  f.poll_final = false;
  f.pid = 0xCF;
  f.info = std::string("\xff\x01\x02\x03\a", 5);
  air.screens[0].clear();
  air.at(0).modem_input(kiss_data_frame(0, ax25_encode(f)), air.now);
  air.settle(1000);
  EXPECT_EQ(air.screens[0], "(5 bytes of NET/ROM, not shown)\r\n");
  EXPECT_EQ(air.at(0).link().vr(), 1);  // in sequence all the same
}

}  // namespace
}  // namespace tnc
