#include "session/link_status_key.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tnc/station.h"

namespace {
// Two stations with their modems joined; frames cross at once.
struct Pair {
  int64_t now = 100000;
  tnc::Station a{now, options("N0AAA")}, b{now, options("N0BBB")};
  static tnc::StationOptions options(const char* call) {
    tnc::StationOptions o;
    o.mycall = call;
    return o;
  }
  // Frames across until quiet; b hears nothing while deaf.
  void settle(bool deaf = false) {
    for (int i = 0; i < 1000; ++i) {
      std::string ab = a.take_modem_output(), ba = b.take_modem_output();
      if (ab.empty() && ba.empty()) return;
      now += 10;
      if (!deaf) b.modem_input(ab, now);
      a.modem_input(ba, now);
    }
  }
};

TEST(StationLinkStatus, EachStreamWithALinkWithItsOwnNumbers) {
  Pair p;
  EXPECT_TRUE(station_link_status(p.a).empty());
  p.a.terminal_input("c n0bbb\r", p.now);
  p.settle();
  p.b.terminal_input("one\rtwo\r", p.now);  // in converse once connected
  p.settle();
  // Three lines go, unheard: sent and not acknowledged.
  p.a.terminal_input("x\ry\rz\r", p.now);
  p.settle(true);
  const std::vector<LinkStatus> links = station_link_status(p.a);
  ASSERT_EQ(links.size(), 1u);
  const LinkStatus& l = links[0];
  const tnc::DataLink& link = p.a.stream_link(1);
  EXPECT_EQ(l.stream, 1);
  EXPECT_EQ(l.station, "N0BBB");
  EXPECT_EQ(l.path, "");
  EXPECT_EQ(l.state, "Connected");
  EXPECT_EQ(l.vr, 2);
  EXPECT_EQ(l.va, 0);
  EXPECT_EQ(l.vs, link.vs());
  EXPECT_GT(l.vs, 0);
  EXPECT_EQ(l.bytes_waiting, 6u);  // "x\r" "y\r" "z\r"
  const tnc::LinkStats st = link.stats();
  EXPECT_EQ(l.frames_sent, st.frames_sent);
  EXPECT_EQ(l.frames_received, st.frames_received);
  EXPECT_NE(l.frames_sent, l.frames_received);
  EXPECT_EQ(l.modulo, st.modulo);
  EXPECT_EQ(l.window, st.window);
  EXPECT_EQ(l.n1, st.n1);
  EXPECT_EQ(l.t1_ms, st.t1_ms);
}
}  // namespace
