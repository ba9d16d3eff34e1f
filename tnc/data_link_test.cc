#include "tnc/data_link.h"

#include <gtest/gtest.h>

#include <functional>

#include "tnc/xid.h"

namespace tnc {
namespace {

Ax25Address call(std::string_view text) {
  Ax25Address a;
  std::string reason;
  EXPECT_TRUE(ax25_parse_address(text, &a, &reason));
  return a;
}

// Two links joined by a channel that carries every frame through the codec,
// 40 ms each way, and drops the frames a loss pattern names.
struct Pair {
  using Loss = std::function<bool(int direction, int index, const Ax25Frame&)>;
  struct InFlight {
    int64_t due;
    int to;
    std::string bytes;
  };

  Pair(LinkSettings settings = {}, Loss loss = {})
      : a(call("N0AAA"), settings), b(call("N0BBB"), settings), loss(std::move(loss)) {}

  DataLink& link(int i) { return i == 0 ? a : b; }

  void collect() {
    for (int from = 0; from < 2; ++from) {
      for (Ax25Frame f; link(from).take_frame(&f);) {
        sent[from].push_back(f);
        int index = count[from]++;
        if (loss && loss(from, index, f)) continue;
        flight.push_back({now + 40, 1 - from, ax25_encode(f)});
      }
      for (LinkEvent e; link(from).take_event(&e);) {
        if (e.kind == LinkEvent::Kind::Data) received[from] += e.data;
        else events[from].push_back(e);
      }
    }
  }

  // Runs until nothing is in flight and no timer is due before the limit.
  void run(int64_t limit_ms) {
    int64_t end = now + limit_ms;
    for (;;) {
      collect();
      int64_t next = -1;
      for (const InFlight& f : flight)
        if (next < 0 || f.due < next) next = f.due;
      for (int i = 0; i < 2; ++i) {
        int64_t d = link(i).next_deadline();
        if (d >= 0 && (next < 0 || d < next)) next = d;
      }
      if (next < 0 || next > end) return;
      now = std::max(now, next);
      for (size_t i = 0; i < flight.size();) {
        if (flight[i].due <= now) {
          InFlight f = flight[i];
          flight.erase(flight.begin() + static_cast<long>(i));
          Ax25Frame frame;
          std::string reason;
          ASSERT_TRUE(ax25_decode(f.bytes, link(f.to).modulo128(), &frame, &reason)) << reason;
          link(f.to).receive(frame, now);
          collect();
        } else {
          ++i;
        }
      }
      for (int i = 0; i < 2; ++i) link(i).serve_timers(now);
    }
  }

  bool has_event(int i, LinkEvent::Kind kind) const {
    for (const LinkEvent& e : events[i])
      if (e.kind == kind) return true;
    return false;
  }
  int sent_of(int i, Ax25Type type) const {
    int n = 0;
    for (const Ax25Frame& f : sent[i]) n += f.type == type;
    return n;
  }

  DataLink a, b;
  Loss loss;
  int64_t now = 1000;
  std::vector<InFlight> flight;
  std::vector<Ax25Frame> sent[2];
  int count[2] = {0, 0};
  std::string received[2];
  std::vector<LinkEvent> events[2];
};

std::string text_of(size_t bytes, char seed) {
  std::string s;
  for (size_t i = 0; i < bytes; ++i) s += static_cast<char>(seed + i % 23);
  return s;
}

TEST(DataLink, DataArrivesWholeAndInOrderThroughLoss) {
  struct Case {
    std::string name;
    Pair::Loss loss;
  };
  uint32_t seed = 1;
  auto random_percent = [&seed](int percent) {
    return [&seed, percent](int, int, const Ax25Frame&) {
      seed = seed * 1103515245 + 12345;
      return static_cast<int>((seed >> 16) % 100) < percent;
    };
  };
  std::vector<Case> cases = {
      {"no loss", {}},
      {"first SABM lost", [](int d, int i, const Ax25Frame&) { return d == 0 && i == 0; }},
      {"UA lost", [](int d, int i, const Ax25Frame&) { return d == 1 && i == 0; }},
      {"first I frame lost", [first = true](int d, int, const Ax25Frame& f) mutable {
         bool drop = first && d == 0 && f.type == Ax25Type::I;
         if (drop) first = false;
         return drop;
       }},
      {"every third frame from A", [](int d, int i, const Ax25Frame&) { return d == 0 && i % 3 == 2; }},
      {"a burst of five", [](int d, int i, const Ax25Frame&) { return d == 0 && i >= 5 && i < 10; }},
      {"acknowledgements lost", [](int d, int, const Ax25Frame& f) { return d == 1 && f.type == Ax25Type::RR && !f.poll_final; }},
      {"REJ lost", [](int d, int i, const Ax25Frame& f) { return (d == 0 && i == 3) || f.type == Ax25Type::REJ; }},
      {"a fifth of everything", random_percent(20)},
      {"a third of everything", random_percent(33)},
  };
  for (bool v22 : {false, true}) {
    for (const Case& c : cases) {
      seed = 7;
      LinkSettings settings;
      settings.maxframe = v22 ? 12 : 7;
      settings.paclen = 64;
      settings.retry = 20;
      Pair p(settings, c.loss);
      std::string ab = text_of(3000, 'a'), ba = text_of(2000, 'A');
      p.a.connect(call("N0BBB"), {}, v22, p.now);
      p.run(60000);
      ASSERT_EQ(p.a.state(), LinkState::Connected) << c.name;
      ASSERT_EQ(p.b.state(), LinkState::Connected) << c.name;
      EXPECT_EQ(p.b.modulo128(), v22);
      p.a.send(ab, p.now);
      p.b.send(ba, p.now);
      p.run(600000);
      std::string where = c.name + (v22 ? ", mod 128" : ", mod 8");
      EXPECT_TRUE(p.received[1] == ab) << where << ": " << p.received[1].size() << " of " << ab.size();
      EXPECT_TRUE(p.received[0] == ba) << where << ": " << p.received[0].size() << " of " << ba.size();
      EXPECT_TRUE(p.has_event(0, LinkEvent::Kind::Connected)) << c.name;
      EXPECT_FALSE(p.has_event(0, LinkEvent::Kind::RetryExceeded)) << c.name;
      for (const Ax25Frame& f : p.sent[0]) {
        if (f.type == Ax25Type::I) {
          EXPECT_LE(f.info.size(), 64u);
        }
      }
      p.a.disconnect(p.now);
      p.run(600000);
      EXPECT_EQ(p.a.state(), LinkState::Disconnected) << c.name;
      EXPECT_EQ(p.b.state(), LinkState::Disconnected) << c.name;
    }
  }
}

TEST(DataLink, WindowHoldsAtMaxframe) {
  LinkSettings settings;
  settings.maxframe = 3;
  settings.paclen = 10;
  // Nothing from B reaches A once connected: A may send three and then must wait.
  Pair p(settings, [](int d, int i, const Ax25Frame&) { return d == 1 && i > 0; });
  p.a.connect(call("N0BBB"), {}, false, p.now);
  p.run(1000);
  p.a.send(text_of(100, 'a'), p.now);
  p.collect();
  EXPECT_EQ(p.sent_of(0, Ax25Type::I), 3);
  EXPECT_EQ(p.a.unacknowledged(), 10u);
}

TEST(DataLink, CallingNobodyRetriesWithBackOffThenGivesUp) {
  LinkSettings settings;
  settings.retry = 4;
  settings.frack_ms = 2000;
  Pair p(settings, [](int d, int, const Ax25Frame&) { return d == 0; });
  p.a.connect(call("N0BBB"), {}, false, p.now);
  std::vector<int64_t> times;
  for (;;) {
    p.collect();
    times.push_back(p.now);
    int64_t d = p.a.next_deadline();
    if (d < 0) break;
    p.now = d;
    p.a.serve_timers(p.now);
  }
  p.collect();
  EXPECT_EQ(p.sent_of(0, Ax25Type::SABM), 5);  // the first and four retries
  ASSERT_EQ(p.events[0].size(), 1u);
  EXPECT_EQ(p.events[0][0].kind, LinkEvent::Kind::RetryExceeded);
  EXPECT_EQ(p.a.state(), LinkState::Disconnected);
  // An operator reads FRACK and RETRY as the bound: RETRY+1 tries of FRACK.
  EXPECT_LE(times.back() - times.front(), (settings.retry + 1) * settings.frack_ms);
  EXPECT_GE(times.back() - times.front(), settings.retry * settings.frack_ms);
}

TEST(DataLink, PeerGoneMidLinkPollsThenRetryCountExceeded) {
  LinkSettings settings;
  settings.retry = 3;
  bool gone = false;
  Pair p(settings, [&gone](int d, int, const Ax25Frame&) { return gone && d == 0; });
  p.a.connect(call("N0BBB"), {}, false, p.now);
  p.run(10000);
  gone = true;
  p.a.send("hello", p.now);
  p.run(600000);
  EXPECT_TRUE(p.has_event(0, LinkEvent::Kind::RetryExceeded));
  EXPECT_EQ(p.a.state(), LinkState::Disconnected);
  int polls = 0;
  for (const Ax25Frame& f : p.sent[0]) polls += f.type == Ax25Type::RR && f.is_command() && f.poll_final;
  EXPECT_EQ(polls, settings.retry);  // the first poll counts as the first try
}

// One link, fed by hand, for the state table's edges.
struct Single {
  Single() : link(call("N0AAA"), LinkSettings{}) {}
  Ax25Frame from_peer(Ax25Type type, bool command, bool pf, bool m128 = false) {
    Ax25Frame f;
    f.destination = call("N0AAA");
    f.source = call("N0BBB");
    f.set_command(command);
    f.type = type;
    f.poll_final = pf;
    f.modulo128 = m128;
    return f;
  }
  std::vector<Ax25Frame> out() {
    std::vector<Ax25Frame> v;
    for (Ax25Frame f; link.take_frame(&f);) v.push_back(f);
    return v;
  }
  std::vector<LinkEvent> events() {
    std::vector<LinkEvent> v;
    for (LinkEvent e; link.take_event(&e);) v.push_back(e);
    return v;
  }
  void connected_in(bool m128 = false) {
    link.receive(from_peer(m128 ? Ax25Type::SABME : Ax25Type::SABM, true, true), now);
    out();
    events();
  }
  DataLink link;
  int64_t now = 5000;
};

TEST(DataLinkStates, IncomingSabmIsAnsweredAndReported) {
  Single s;
  Ax25Frame sabm = s.from_peer(Ax25Type::SABM, true, true);
  Ax25Address digi = call("DIGI1");
  digi.flag = true;
  Ax25Address digi2 = call("DIGI2");
  digi2.flag = true;
  sabm.digipeaters = {digi, digi2};
  s.link.receive(sabm, s.now);
  auto out = s.out();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].type, Ax25Type::UA);
  EXPECT_TRUE(out[0].poll_final);
  EXPECT_TRUE(out[0].is_response());
  ASSERT_EQ(out[0].digipeaters.size(), 2u);  // the reverse path, not yet repeated
  EXPECT_EQ(out[0].digipeaters[0].call, "DIGI2");
  EXPECT_FALSE(out[0].digipeaters[0].flag);
  auto ev = s.events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].kind, LinkEvent::Kind::Connected);
  EXPECT_EQ(ev[0].peer.text(), "N0BBB");
  EXPECT_TRUE(ev[0].incoming);
  EXPECT_EQ(s.link.state(), LinkState::Connected);
}

TEST(DataLinkStates, Edges) {
  struct Case {
    std::string name;
    std::function<void(Single&)> setup;
    Ax25Type type;
    bool command, pf;
    LinkState after;
    std::vector<Ax25Type> answers;
    std::vector<LinkEvent::Kind> events;
  };
  auto calling = [](bool v22) {
    return [v22](Single& s) {
      s.link.connect(call("N0BBB"), {}, v22, s.now);
      s.out();
    };
  };
  auto connected = [](Single& s) { s.connected_in(); };
  auto releasing = [](Single& s) {
    s.connected_in();
    s.link.disconnect(s.now);
    s.out();
  };
  std::vector<Case> cases = {
      {"DISC while disconnected", {}, Ax25Type::DISC, true, true, LinkState::Disconnected, {Ax25Type::DM}, {}},
      {"I while disconnected", {}, Ax25Type::I, true, true, LinkState::Disconnected, {Ax25Type::DM}, {}},
      {"UA to our SABM", calling(false), Ax25Type::UA, false, true, LinkState::Connected, {}, {LinkEvent::Kind::Connected}},
      {"UA without F ignored", calling(false), Ax25Type::UA, false, false, LinkState::AwaitingConnection, {}, {}},
      {"DM to our SABM: busy", calling(false), Ax25Type::DM, false, true, LinkState::Disconnected, {}, {LinkEvent::Kind::Busy}},
      {"SABM collision", calling(false), Ax25Type::SABM, true, true, LinkState::AwaitingConnection, {Ax25Type::UA}, {}},
      {"FRMR to SABME: fall back", calling(true), Ax25Type::FRMR, false, true, LinkState::AwaitingConnection, {Ax25Type::SABM}, {LinkEvent::Kind::SabmeRefused}},
      {"UA to SABME", calling(true), Ax25Type::UA, false, true, LinkState::Connected, {}, {LinkEvent::Kind::Connected}},
      {"DISC when connected", connected, Ax25Type::DISC, true, true, LinkState::Disconnected, {Ax25Type::UA}, {LinkEvent::Kind::Disconnected}},
      {"DM when connected", connected, Ax25Type::DM, false, false, LinkState::Disconnected, {}, {LinkEvent::Kind::Disconnected}},
      {"FRMR when connected", connected, Ax25Type::FRMR, false, false, LinkState::AwaitingConnection, {Ax25Type::SABM}, {LinkEvent::Kind::Reset}},
      {"RR poll when connected", connected, Ax25Type::RR, true, true, LinkState::Connected, {Ax25Type::RR}, {}},
      {"SABM resets the link", connected, Ax25Type::SABM, true, true, LinkState::Connected, {Ax25Type::UA}, {LinkEvent::Kind::Reset}},
      {"UA to our DISC", releasing, Ax25Type::UA, false, true, LinkState::Disconnected, {}, {LinkEvent::Kind::Disconnected}},
      {"DM to our DISC", releasing, Ax25Type::DM, false, true, LinkState::Disconnected, {}, {LinkEvent::Kind::Disconnected}},
      {"SABM while releasing", releasing, Ax25Type::SABM, true, true, LinkState::AwaitingRelease, {Ax25Type::DM}, {}},
  };
  for (const Case& c : cases) {
    Single s;
    if (c.setup) c.setup(s);
    s.link.receive(s.from_peer(c.type, c.command, c.pf, s.link.modulo128()), s.now);
    EXPECT_EQ(link_state_name(s.link.state()), link_state_name(c.after)) << c.name;
    std::vector<Ax25Type> answers;
    for (const Ax25Frame& f : s.out()) answers.push_back(f.type);
    EXPECT_EQ(answers, c.answers) << c.name;
    std::vector<LinkEvent::Kind> kinds;
    for (const LinkEvent& e : s.events()) kinds.push_back(e.kind);
    EXPECT_EQ(kinds, c.events) << c.name;
  }
}

TEST(DataLinkStates, SabmeMakesAModulo128LinkAndXidIsAnswered) {
  Single s;
  Ax25Frame xid = s.from_peer(Ax25Type::XID, true, true);
  xid.info = xid_encode({{2, 0x0021, 2}, {3, 0x02A880, 3}, {6, 1024, 2}, {8, 2, 1}, {9, 3000, 2}, {10, 10, 1}});
  s.link.receive(xid, s.now);
  auto out = s.out();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].type, Ax25Type::XID);
  EXPECT_TRUE(out[0].is_response());
  EXPECT_TRUE(out[0].poll_final);
  std::vector<XidField> fields;
  std::string reason;
  ASSERT_TRUE(xid_decode(out[0].info, &fields, &reason)) << reason;
  EXPECT_EQ(xid_value(fields, XidParameter::RxWindow, 0), 2u);
  s.link.receive(s.from_peer(Ax25Type::SABME, true, true), s.now);
  EXPECT_TRUE(s.link.modulo128());
  EXPECT_EQ(s.out()[0].type, Ax25Type::UA);
  // Its XID said it takes two outstanding and 128 bytes a frame.
  s.link.send(std::string(1000, 'x'), s.now);
  out = s.out();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].ns, 1);
  EXPECT_EQ(out[1].info.size(), 128u);
  EXPECT_TRUE(out[1].modulo128);
}

TEST(DataLinkStates, OutOfSequenceIsRejectedOnceAndBadNrResetsTheLink) {
  Single s;
  s.connected_in();
  Ax25Frame i1 = s.from_peer(Ax25Type::I, true, false);
  i1.ns = 1;  // frame 0 was lost
  s.link.receive(i1, s.now);
  s.link.receive(i1, s.now);
  auto out = s.out();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].type, Ax25Type::REJ);
  EXPECT_EQ(out[0].nr, 0);
  EXPECT_TRUE(s.events().empty());
  Ax25Frame bad = s.from_peer(Ax25Type::RR, false, false);
  bad.nr = 3;  // we sent nothing
  s.link.receive(bad, s.now);
  out = s.out();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].type, Ax25Type::SABM);
  EXPECT_EQ(s.link.state(), LinkState::AwaitingConnection);
}

TEST(DataLinkStates, IdleLinkIsCheckedAfterT3) {
  Single s;
  s.connected_in();
  int64_t due = s.link.next_deadline();
  EXPECT_EQ(due, s.now + LinkSettings{}.check_ms);
  s.link.serve_timers(due);
  auto out = s.out();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].type, Ax25Type::RR);
  EXPECT_TRUE(out[0].is_command() && out[0].poll_final);
  EXPECT_EQ(s.link.state(), LinkState::TimerRecovery);
  s.link.receive(s.from_peer(Ax25Type::RR, false, true), due + 50);
  EXPECT_EQ(s.link.state(), LinkState::Connected);
}

TEST(DataLinkStates, RoundTripShortensT1) {
  Pair p;
  p.a.connect(call("N0BBB"), {}, false, p.now);
  p.run(10000);
  int64_t first = p.a.t1_ms();
  for (int i = 0; i < 20; ++i) {
    p.a.send("line\r", p.now);
    p.run(5000);
  }
  EXPECT_LT(p.a.t1_ms(), first);
  EXPECT_GE(p.a.t1_ms(), DataLink::MIN_T1_MS);
}

}  // namespace
}  // namespace tnc
