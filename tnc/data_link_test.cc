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
      : settings(settings), a(call("N0AAA"), settings), b(call("N0BBB"), settings), loss(std::move(loss)) {}

  DataLink& link(int i) { return i == 0 ? a : b; }

  void collect() {
    for (int from = 0; from < 2; ++from) {
      for (Ax25Frame f; link(from).take_frame(&f);) {
        sent[from].push_back(f);
        int index = count[from]++;
        // Each side's transmitter sends one frame after the other at the bit
        // rate, keying up first when it was idle; the path adds 40 ms.
        std::string bytes = ax25_encode(f);
        int64_t start = std::max(now, tx_free[from]);
        if (tx_free[from] <= now && settings.hbaud > 0) start += settings.txdelay_ms;
        if (settings.hbaud > 0) tx_free[from] = start + static_cast<int64_t>(bytes.size() + 3) * 8000 / settings.hbaud;
        else tx_free[from] = start;
        if (loss && loss(from, index, f)) continue;
        flight.push_back({tx_free[from] + 40, 1 - from, bytes});
      }
      EXPECT_LE(link(from).outstanding(), static_cast<size_t>(link(from).window()));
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

  LinkSettings settings;
  DataLink a, b;
  Loss loss;
  int64_t now = 1000;
  int64_t tx_free[2] = {0, 0};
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
      p.run(3600000);  // go-back-N against a loss in step with the window takes long at 1200 bit/s
      std::string where = c.name + (v22 ? ", mod 128" : ", mod 8");
      // A lossy channel is no reason to start over: nothing but the connect is told.
      for (int i = 0; i < 2; ++i)
        for (const LinkEvent& e : p.events[i])
          EXPECT_EQ(e.kind, LinkEvent::Kind::Connected) << where << ", side " << i << ": " << e.reason;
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
  explicit Single(LinkSettings settings = {}) : link(call("N0AAA"), settings) {}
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

TEST(DataLink, TheWindowStaysBelowTheModulus) {
  for (bool v22 : {false, true}) {
    LinkSettings settings;
    settings.maxframe = 12;
    settings.paclen = 10;
    Single s(settings);
    s.connected_in(v22);
    s.link.send(text_of(500, 'a'), s.now);
    int frames = 0;
    for (const Ax25Frame& f : s.out()) frames += f.type == Ax25Type::I;
    EXPECT_EQ(frames, v22 ? 12 : 7);
    EXPECT_EQ(s.link.outstanding(), static_cast<size_t>(frames));
  }
}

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

// "RR R3 F": a frame's type, its N(R) (and N(S) for I), P or F, and C for a
// command; the table's answers read as a trace does.
std::string describe(const Ax25Frame& f) {
  std::string s(ax25_type_name(f.type));
  if (f.type == Ax25Type::I) s += " S" + std::to_string(f.ns);
  bool numbered = f.type == Ax25Type::I || f.type == Ax25Type::RR || f.type == Ax25Type::RNR ||
                  f.type == Ax25Type::REJ || f.type == Ax25Type::SREJ;
  if (numbered) s += " R" + std::to_string(f.nr);
  if (f.poll_final) s += f.is_command() ? " P" : " F";
  else if (f.is_command() && f.type != Ax25Type::I) s += " C";
  return s;
}

TEST(DataLinkStates, Edges) {
  struct Case {
    std::string name;
    std::function<void(Single&)> setup;
    Ax25Frame frame;  // from the peer
    LinkState after;
    std::vector<std::string> answers;
    std::vector<LinkEvent::Kind> events;
  };
  Single maker;
  auto from = [&maker](Ax25Type type, bool command, bool pf, int nr = 0, int ns = 0, std::string info = "") {
    Ax25Frame f = maker.from_peer(type, command, pf);
    f.nr = nr;
    f.ns = ns;
    f.info = std::move(info);
    return f;
  };
  auto calling = [](bool v22) {
    return [v22](Single& s) {
      s.link.connect(call("N0BBB"), {}, v22, s.now);
      s.out();
    };
  };
  auto connected = [](Single& s) { s.connected_in(); };
  // Connected with three I frames of ours out (N(S) 0-2), none acknowledged.
  auto sent3 = [](Single& s) {
    s.connected_in();
    s.link.send(std::string(3 * 128, 'x'), s.now);
    s.out();
  };
  auto busy = [](Single& s) {
    s.connected_in();
    s.link.set_own_busy(true, s.now);
    s.out();
  };
  auto rejecting = [](Single& s) {  // frame 0 was lost, frame 1 brought a REJ
    s.connected_in();
    Ax25Frame i1 = s.from_peer(Ax25Type::I, true, false);
    i1.ns = 1;
    i1.info = "b";
    s.link.receive(i1, s.now);
    s.out();
  };
  auto releasing = [](Single& s) {
    s.connected_in();
    s.link.disconnect(s.now);
    s.out();
  };
  using K = LinkEvent::Kind;
  std::vector<Case> cases = {
      {"DISC while disconnected", {}, from(Ax25Type::DISC, true, true), LinkState::Disconnected, {"DM F"}, {}},
      {"I while disconnected", {}, from(Ax25Type::I, true, true), LinkState::Disconnected, {"DM F"}, {}},
      {"UA to our SABM", calling(false), from(Ax25Type::UA, false, true), LinkState::Connected, {}, {K::Connected}},
      {"UA without F ignored", calling(false), from(Ax25Type::UA, false, false), LinkState::AwaitingConnection, {}, {}},
      {"DM to our SABM: busy", calling(false), from(Ax25Type::DM, false, true), LinkState::Disconnected, {}, {K::Busy}},
      {"SABM collision", calling(false), from(Ax25Type::SABM, true, true), LinkState::AwaitingConnection, {"UA F"}, {}},
      {"FRMR to SABME: fall back", calling(true), from(Ax25Type::FRMR, false, true), LinkState::AwaitingConnection, {"SABM P"}, {K::SabmeRefused}},
      {"DM to SABME: refused", calling(true), from(Ax25Type::DM, false, true), LinkState::Disconnected, {}, {K::SabmeRefused, K::Busy}},
      {"UA to SABME", calling(true), from(Ax25Type::UA, false, true), LinkState::Connected, {}, {K::Connected}},
      {"DISC when connected", connected, from(Ax25Type::DISC, true, true), LinkState::Disconnected, {"UA F"}, {K::Disconnected}},
      {"DM when connected", connected, from(Ax25Type::DM, false, false), LinkState::Disconnected, {}, {K::Disconnected}},
      {"FRMR when connected", connected, from(Ax25Type::FRMR, false, false), LinkState::AwaitingConnection, {"SABM P"}, {K::Reset}},
      {"UA when connected: counted only", connected, from(Ax25Type::UA, false, true), LinkState::Connected, {}, {}},
      {"RR poll", connected, from(Ax25Type::RR, true, true), LinkState::Connected, {"RR R0 F"}, {}},
      {"RR poll while our receiver is busy", busy, from(Ax25Type::RR, true, true), LinkState::Connected, {"RNR R0 F"}, {}},
      {"I in sequence, polled: answered at once", connected, from(Ax25Type::I, true, true, 0, 0, "a"), LinkState::Connected, {"RR R1 F"}, {K::Data}},
      {"I in sequence: the RR waits for T2", connected, from(Ax25Type::I, true, false, 0, 0, "a"), LinkState::Connected, {}, {K::Data}},
      {"I while our receiver is busy: not taken", busy, from(Ax25Type::I, true, true, 0, 0, "a"), LinkState::Connected, {"RNR R0 F"}, {}},
      {"I out of sequence: REJ", connected, from(Ax25Type::I, true, false, 0, 1, "b"), LinkState::Connected, {"REJ R0"}, {}},
      {"I out of sequence, polled: REJ with F", connected, from(Ax25Type::I, true, true, 0, 1, "b"), LinkState::Connected, {"REJ R0 F"}, {}},
      {"again out of sequence: no second REJ", rejecting, from(Ax25Type::I, true, false, 0, 2, "c"), LinkState::Connected, {}, {}},
      {"again, polled: RR with F", rejecting, from(Ax25Type::I, true, true, 0, 2, "c"), LinkState::Connected, {"RR R0 F"}, {}},
      {"the missing frame ends the exception", rejecting, from(Ax25Type::I, true, true, 0, 0, "a"), LinkState::Connected, {"RR R1 F"}, {K::Data}},
      {"I with N(R) past what we sent", connected, from(Ax25Type::I, true, false, 1, 0, "a"), LinkState::AwaitingConnection, {"SABM P"}, {K::Reset}},
      {"I field longer than N1", connected, from(Ax25Type::I, true, false, 0, 0, std::string(257, 'x')), LinkState::AwaitingConnection, {"SABM P"}, {K::Reset}},
      {"RR N(R) = V(S)", sent3, from(Ax25Type::RR, false, false, 3), LinkState::Connected, {}, {}},
      {"RR N(R) one beyond V(S)", sent3, from(Ax25Type::RR, false, false, 4), LinkState::AwaitingConnection, {"SABM P"}, {K::Reset}},
      {"REJ: from N(R) again", sent3, from(Ax25Type::REJ, false, false, 1), LinkState::Connected, {"I S1 R0", "I S2 R0"}, {}},
      {"REJ polled: F, then from N(R) again", sent3, from(Ax25Type::REJ, true, true, 2), LinkState::Connected, {"RR R0 F", "I S2 R0"}, {}},
      {"SREJ: that one frame only", sent3, from(Ax25Type::SREJ, false, false, 1), LinkState::Connected, {"I S1 R0"}, {}},
      {"after SREJ without F, N(R) 0 is still valid", [&](Single& s) {
         sent3(s);
         s.link.receive(from(Ax25Type::SREJ, false, false, 2), s.now);
         s.out();
       }, from(Ax25Type::RR, false, false, 0), LinkState::Connected, {}, {}},
      {"SREJ with F: the one frame", sent3, from(Ax25Type::SREJ, false, true, 2), LinkState::Connected, {"I S2 R0"}, {}},
      {"RNR: nothing more sent", sent3, from(Ax25Type::RNR, false, false, 3), LinkState::Connected, {}, {}},
      {"SABM when connected: started over", sent3, from(Ax25Type::SABM, true, true), LinkState::Connected, {"UA F"}, {K::Reset}},
      {"UA to our DISC", releasing, from(Ax25Type::UA, false, true), LinkState::Disconnected, {}, {K::Disconnected}},
      {"DM to our DISC", releasing, from(Ax25Type::DM, false, true), LinkState::Disconnected, {}, {K::Disconnected}},
      {"SABM while releasing", releasing, from(Ax25Type::SABM, true, true), LinkState::AwaitingRelease, {"DM F"}, {}},
      {"I polled while releasing", releasing, from(Ax25Type::I, true, true), LinkState::AwaitingRelease, {"DM F"}, {}},
  };
  for (const Case& c : cases) {
    Single s;
    if (c.setup) c.setup(s);
    Ax25Frame f = c.frame;
    f.modulo128 = s.link.modulo128();
    s.link.receive(f, s.now);
    EXPECT_EQ(link_state_name(s.link.state()), link_state_name(c.after)) << c.name;
    std::vector<std::string> answers;
    for (const Ax25Frame& a : s.out()) answers.push_back(describe(a));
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

// ---- timers ----

TEST(DataLinkTimers, T1StartsAgainOnAPartialAcknowledgement) {
  Single s;
  s.connected_in();
  s.link.send(std::string(3 * 128, 'x'), s.now);
  s.out();
  int64_t first = s.link.next_deadline();
  int64_t later = first - 1;
  Ax25Frame rr = s.from_peer(Ax25Type::RR, false, false);
  rr.nr = 1;
  s.link.receive(rr, later);
  EXPECT_EQ(s.link.va(), 1);
  EXPECT_GE(s.link.next_deadline(), later + s.link.t1_ms()) << "two frames still out: T1 runs from the acknowledgement";
  s.link.serve_timers(first);
  EXPECT_TRUE(s.out().empty()) << "no poll when the first T1 would have run out";
  rr.nr = 3;
  s.link.receive(rr, later + 10);
  EXPECT_EQ(s.link.next_deadline(), later + 10 + LinkSettings{}.check_ms) << "all acknowledged: T3 only";
}

TEST(DataLinkTimers, T1CoversTheFramesTimeOnTheAir) {
  LinkSettings settings;
  settings.maxframe = 4;
  settings.paclen = 256;
  settings.frack_ms = 3000;
  Single s(settings);
  s.connected_in();
  s.link.send(std::string(4 * 256, 'x'), s.now);
  ASSERT_EQ(s.out().size(), 4u);
  // Four frames of 256 bytes at 1200 bit/s are 7.3 s on the air, TXDELAY before them.
  int64_t air = 300 + 4 * (256 + 19) * 8 * 1000 / 1200;
  EXPECT_GE(s.link.next_deadline() - s.now, air);
}

TEST(DataLinkTimers, TheFirstT1ScalesByTheDigipeaters) {
  LinkSettings settings;
  settings.frack_ms = 2000;
  settings.hbaud = 0;  // the hops alone
  Single direct(settings), two_hops(settings);
  direct.link.connect(call("N0BBB"), {}, false, direct.now);
  two_hops.link.connect(call("N0BBB"), {call("DIGI1"), call("DIGI2")}, false, two_hops.now);
  EXPECT_EQ(direct.link.next_deadline() - direct.now, 2000);
  EXPECT_EQ(two_hops.link.next_deadline() - two_hops.now, 2000 * 5);
}

// Serves the link's timers alone until it stops or the limit; returns when it stopped.
int64_t serve_until_idle(Single& s, int64_t limit_ms, std::vector<Ax25Frame>* sent) {
  int64_t end = s.now + limit_ms;
  for (;;) {
    for (const Ax25Frame& f : s.out()) sent->push_back(f);
    int64_t d = s.link.next_deadline();
    if (d < 0 || d > end) return d < 0 ? s.now : -1;
    s.now = d;
    s.link.serve_timers(s.now);
  }
}

TEST(DataLinkTimers, GivingUpTakesAboutRetryPlusOneFracks) {
  struct Case {
    int frack_ms, retry;
    std::vector<Ax25Address> path;
  } cases[] = {{3000, 10, {}}, {1000, 3, {}}, {3000, 10, {call("DIGI1")}}};
  for (const Case& c : cases) {
    LinkSettings settings;
    settings.frack_ms = c.frack_ms;
    settings.retry = c.retry;
    Single s(settings);
    int64_t start = s.now;
    s.link.connect(call("N0BBB"), c.path, false, s.now);
    std::vector<Ax25Frame> sent;
    int64_t stopped = serve_until_idle(s, 3600000, &sent);
    int64_t hops = 2 * static_cast<int64_t>(c.path.size()) + 1;
    // The SABMs' own time on the air at 1200 bit/s is all that may come on top.
    EXPECT_LE(stopped - start, (c.retry + 1) * (c.frack_ms * hops + 1000)) << c.frack_ms << "/" << c.retry;
    EXPECT_GE(stopped - start, (c.retry + 1) * c.frack_ms * hops) << c.frack_ms << "/" << c.retry;
    EXPECT_EQ(static_cast<int>(sent.size()), c.retry + 1);
    auto ev = s.events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, LinkEvent::Kind::RetryExceeded);
  }
}

TEST(DataLinkTimers, RetryZeroNeverGivesUp) {
  LinkSettings settings;
  settings.retry = 0;
  Single s(settings);
  s.link.connect(call("N0BBB"), {}, false, s.now);
  std::vector<Ax25Frame> sent;
  EXPECT_EQ(serve_until_idle(s, 3600000, &sent), -1) << "still calling after an hour";
  EXPECT_GT(sent.size(), 1000u);
  EXPECT_EQ(s.link.state(), LinkState::AwaitingConnection);
}

TEST(DataLinkTimers, DiscGoesRetryPlusOneTimesThenTheLinkIsDown) {
  LinkSettings settings;
  settings.retry = 3;
  Single s(settings);
  s.connected_in();
  s.link.disconnect(s.now);
  std::vector<Ax25Frame> sent;
  serve_until_idle(s, 3600000, &sent);
  int discs = 0;
  for (const Ax25Frame& f : sent) discs += f.type == Ax25Type::DISC;
  EXPECT_EQ(discs, settings.retry + 1);  // the first and RETRY retries, as for SABM
  EXPECT_EQ(s.link.state(), LinkState::Disconnected);
  auto ev = s.events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].kind, LinkEvent::Kind::Disconnected);
}

TEST(DataLinkTimers, TheRoundTripIsNotLearntFromFramesSentTwice) {
  // The first I frame is lost; its second sending is answered. Whether that
  // answer is to the first or the second sending nobody knows.
  bool lose = false;
  Pair p({}, [&lose](int d, int, const Ax25Frame& f) {
    bool drop = lose && d == 0 && f.type == Ax25Type::I;
    if (drop) lose = false;
    return drop;
  });
  p.a.connect(call("N0BBB"), {}, false, p.now);
  p.run(10000);
  int64_t srt = p.a.stats().srt_ms;
  lose = true;
  p.a.send("hello\r", p.now);
  p.run(60000);
  ASSERT_EQ(p.received[1], "hello\r");
  EXPECT_EQ(p.a.stats().retransmissions + p.a.stats().polls_sent > 0, true);
  EXPECT_EQ(p.a.stats().srt_ms, srt);
  // A clean exchange does teach it.
  p.a.send("again\r", p.now);
  p.run(60000);
  EXPECT_NE(p.a.stats().srt_ms, srt);
}

TEST(DataLinkTimers, ACleanChannelNeedsNoPollNoRetransmissionAndOneRrAWindow) {
  for (int maxframe : {1, 4, 7}) {
    for (int paclen : {128, 256}) {
      LinkSettings settings;
      settings.maxframe = maxframe;
      settings.paclen = paclen;
      settings.check_ms = 0;  // no idle polls after the transfer
      Pair p(settings);
      p.a.connect(call("N0BBB"), {}, false, p.now);
      p.run(10000);
      std::string text = text_of(5000, 'a');
      p.a.send(text, p.now);
      p.run(600000);
      std::string where = std::to_string(maxframe) + "/" + std::to_string(paclen);
      ASSERT_EQ(p.received[1], text) << where;
      LinkStats a = p.a.stats();
      EXPECT_EQ(a.retransmissions, 0u) << where;
      EXPECT_EQ(a.polls_sent, 0u) << where;
      size_t frames = (5000 + paclen - 1) / paclen;
      size_t windows = (frames + maxframe - 1) / maxframe;
      EXPECT_EQ(static_cast<size_t>(p.sent_of(1, Ax25Type::RR)), windows) << where;
    }
  }
}

TEST(DataLinkTimers, AShortBurstFirstDoesNotTurnEveryFrameIntoAnRr) {
  LinkSettings settings;
  settings.maxframe = 4;
  settings.check_ms = 0;
  Pair p(settings);
  p.a.connect(call("N0BBB"), {}, false, p.now);
  p.run(10000);
  p.a.send("greeting\r", p.now);  // a burst of one frame
  p.run(60000);
  int before = p.sent_of(1, Ax25Type::RR);
  std::string text = text_of(128 * 40, 'a');  // ten windows of four
  p.a.send(text, p.now);
  p.run(600000);
  ASSERT_EQ(p.received[1], "greeting\r" + text);
  int rrs = p.sent_of(1, Ax25Type::RR) - before;
  EXPECT_LE(rrs, 11) << "one a window, and one more while the burst's length is learnt";
  EXPECT_EQ(p.a.stats().polls_sent, 0u);
}

// ---- the busy peer, polls, resets ----

TEST(DataLinkStates, ABusyPeerIsPolledAtT1UntilReadyOrOutOfTries) {
  for (bool gets_ready : {true, false}) {
    LinkSettings settings;
    settings.retry = 4;
    Single s(settings);
    s.connected_in();
    s.link.receive(s.from_peer(Ax25Type::RNR, false, false), s.now);
    s.link.send("waiting\r", s.now);
    EXPECT_TRUE(s.out().empty()) << "no I frame to a busy peer";
    int polls = 0;
    bool got_data = false;
    for (int step = 0; step < 20 && !s.link.idle() && !got_data; ++step) {
      int64_t due = s.link.next_deadline();
      ASSERT_GE(due, 0) << "a busy peer with data waiting keeps T1 running";
      ASSERT_LT(due - s.now, 60000);
      s.now = due;
      s.link.serve_timers(s.now);
      for (const Ax25Frame& f : s.out()) {
        if (f.type == Ax25Type::I) got_data = true;
        if (f.type != Ax25Type::RR || !f.poll_final || !f.is_command()) continue;
        ++polls;
        bool ready = gets_ready && polls == 3;
        s.link.receive(s.from_peer(ready ? Ax25Type::RR : Ax25Type::RNR, false, true), s.now + 100);
        s.now += 100;
        for (const Ax25Frame& g : s.out()) got_data |= g.type == Ax25Type::I && g.info == "waiting\r";
      }
    }
    if (gets_ready) {
      EXPECT_TRUE(got_data);
      EXPECT_EQ(polls, 3);
      EXPECT_EQ(s.link.state(), LinkState::Connected);
    } else {
      EXPECT_FALSE(got_data);
      EXPECT_EQ(polls, settings.retry);
      EXPECT_TRUE(s.link.idle());
      auto ev = s.events();
      ASSERT_FALSE(ev.empty());
      EXPECT_EQ(ev.back().kind, LinkEvent::Kind::RetryExceeded);
      EXPECT_EQ(ev.back().unsent_bytes + ev.back().unacked_bytes, 8u);
    }
  }
}

TEST(DataLinkStates, ThePollsAnswerDoesNotSendAgainWhatFollowedThePoll) {
  LinkSettings settings;
  settings.maxframe = 4;
  Single s(settings);
  s.connected_in();
  s.link.send("one\r", s.now);
  s.link.send("two\r", s.now);
  s.out();
  s.now = s.link.next_deadline();
  s.link.serve_timers(s.now);
  auto out = s.out();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(describe(out[0]), "RR R0 P");
  EXPECT_EQ(s.link.state(), LinkState::TimerRecovery);
  // The window has room: new I frames go while the poll is out.
  s.link.send("three\r", s.now);
  out = s.out();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(describe(out[0]), "I S2 R0");
  // The answer had both frames before the poll; the third followed it.
  Ax25Frame answer = s.from_peer(Ax25Type::RR, false, true);
  answer.nr = 2;
  s.link.receive(answer, s.now + 200);
  EXPECT_EQ(s.link.state(), LinkState::Connected);
  EXPECT_TRUE(s.out().empty()) << "frame 2 is on its way, not lost";
  EXPECT_EQ(s.link.outstanding(), 1u);
  EXPECT_GE(s.link.next_deadline(), s.now + 200) << "T1 runs for it";
  // An answer short of the poll's V(S) sends again from its N(R).
  Single t(settings);
  t.connected_in();
  t.link.send("one\r", t.now);
  t.link.send("two\r", t.now);
  t.out();
  t.now = t.link.next_deadline();
  t.link.serve_timers(t.now);
  t.out();
  answer.nr = 1;
  t.link.receive(answer, t.now + 200);
  out = t.out();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(describe(out[0]), "I S1 R0");
}

TEST(DataLinkStates, AResetDropsWhatWasUnacknowledgedAndSaysHowMuch) {
  struct Case {
    std::string name;
    Ax25Frame frame;
    bool by_peer;
    std::string reason;
  };
  Single maker;
  Ax25Frame sabm = maker.from_peer(Ax25Type::SABM, true, true);
  Ax25Frame bad_nr = maker.from_peer(Ax25Type::RR, false, false);
  bad_nr.nr = 5;
  Ax25Frame frmr = maker.from_peer(Ax25Type::FRMR, false, false);
  std::vector<Case> cases = {
      {"their SABM", sabm, true, "SABM"}, {"N(R) error", bad_nr, false, "N(R) error"}, {"FRMR", frmr, false, "FRMR"}};
  for (const Case& c : cases) {
    Single s;
    s.connected_in();
    s.link.send(std::string(128 * 6, 'x'), s.now);  // four out, two queued
    s.out();
    s.link.receive(c.frame, s.now);
    auto ev = s.events();
    ASSERT_EQ(ev.size(), 1u) << c.name;
    EXPECT_EQ(ev[0].kind, LinkEvent::Kind::Reset) << c.name;
    EXPECT_EQ(ev[0].by_peer, c.by_peer) << c.name;
    EXPECT_EQ(ev[0].reason, c.reason) << c.name;
    EXPECT_EQ(ev[0].unacked_bytes, 4u * 128) << c.name;
    EXPECT_EQ(ev[0].unsent_bytes, 2u * 128) << c.name;
    EXPECT_EQ(s.link.unacknowledged(), 0u) << c.name;
    // Once up again, none of it goes under the new numbering.
    if (s.link.state() != LinkState::Connected) s.link.receive(s.from_peer(Ax25Type::UA, false, true), s.now);
    EXPECT_EQ(s.link.state(), LinkState::Connected) << c.name;
    for (const Ax25Frame& f : s.out()) EXPECT_NE(f.type, Ax25Type::I) << c.name;
    EXPECT_EQ(s.link.stats().resets, 1u) << c.name;
  }
}

TEST(DataLinkStates, AUaWhileConnectedIsCounted) {
  Single s;
  s.connected_in();
  s.link.receive(s.from_peer(Ax25Type::UA, false, true), s.now);
  EXPECT_EQ(s.link.stats().unexpected, 1u);
  EXPECT_EQ(s.link.state(), LinkState::Connected);
}

TEST(DataLinkStates, OwnBusySaysRnrAndReadyAgainRr) {
  Single s;
  s.connected_in();
  s.link.set_own_busy(true, s.now);
  auto out = s.out();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(describe(out[0]), "RNR R0");
  Ax25Frame i0 = s.from_peer(Ax25Type::I, true, false);
  i0.info = "a";
  s.link.receive(i0, s.now);
  EXPECT_TRUE(s.events().empty()) << "not taken while busy";
  EXPECT_EQ(s.link.vr(), 0);
  s.link.set_own_busy(false, s.now);
  out = s.out();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(describe(out[0]), "RR R0");
  EXPECT_TRUE(s.link.stats().rnr_sent == 1u);
}

// ---- ending ----

TEST(DataLinkStates, ADisconnectWaitsForTheDataAndASecondGivesUp) {
  for (bool twice : {false, true}) {
    Pair p;
    p.a.connect(call("N0BBB"), {}, false, p.now);
    p.run(10000);
    std::string text = text_of(5000, 'a');
    p.a.send(text, p.now);
    p.a.disconnect(p.now);
    EXPECT_TRUE(p.a.draining());
    EXPECT_EQ(p.a.state(), LinkState::Connected);
    p.collect();
    EXPECT_EQ(p.sent_of(0, Ax25Type::DISC), 0);
    if (twice) {
      p.run(3000);  // some of it across
      p.a.disconnect(p.now);
    }
    p.run(600000);
    EXPECT_TRUE(p.a.idle());
    EXPECT_TRUE(p.b.idle());
    ASSERT_FALSE(p.events[0].empty());
    const LinkEvent& end = p.events[0].back();
    EXPECT_EQ(end.kind, LinkEvent::Kind::Disconnected);
    if (!twice) {
      EXPECT_EQ(p.received[1], text);
      EXPECT_EQ(end.unacked_bytes + end.unsent_bytes, 0u);
      // DISC only once the last frame was acknowledged.
      EXPECT_EQ(p.sent[0].back().type, Ax25Type::DISC);
    } else {
      EXPECT_LT(p.received[1].size(), text.size());
      EXPECT_EQ(text.compare(0, p.received[1].size(), p.received[1]), 0);
      // What did not arrive is in the count (what was out may have arrived).
      EXPECT_GE(end.unacked_bytes + end.unsent_bytes, text.size() - p.received[1].size());
      EXPECT_GT(end.unsent_bytes, 0u);
    }
  }
}

// ---- XID ----

TEST(DataLinkXid, TheAnswerClaimsOurOwnTermsAndTheLowerWindow) {
  LinkSettings settings;
  settings.maxframe = 4;
  Single s(settings);
  Ax25Frame xid = s.from_peer(Ax25Type::XID, true, true);
  using namespace xid_bits;
  xid.info = xid_encode({xid_bit_field(XidParameter::ClassesOfProcedures, ABM | HALF_DUPLEX, 2),
                         xid_bit_field(XidParameter::HdlcOptionalFunctions,
                                       REJ | SREJ | MULTI_SREJ | EXTENDED_ADDRESS | MODULO_128 | TEST | FCS_16, 3),
                         {6, 512 * 8, 2}, {8, 7, 1}, {9, 5000, 2}, {10, 3, 1}});
  s.link.receive(xid, s.now);
  auto out = s.out();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(describe(out[0]), "XID F");
  std::vector<XidField> fields;
  std::string reason;
  ASSERT_TRUE(xid_decode(out[0].info, &fields, &reason)) << reason;
  uint32_t functions = xid_bits_of(fields, XidParameter::HdlcOptionalFunctions, 0);
  EXPECT_TRUE(functions & REJ);
  EXPECT_FALSE(functions & SREJ) << "we do not send SREJ";
  EXPECT_FALSE(functions & MULTI_SREJ);
  EXPECT_TRUE(functions & MODULO_128);
  EXPECT_EQ(xid_value(fields, XidParameter::RxWindow, 0), 4u) << "the lower of 7 and our 4";
  EXPECT_EQ(xid_value(fields, XidParameter::RxInfoLengthBits, 0), 256u * 8) << "the lower of 512 and our 256";
  EXPECT_EQ(xid_value(fields, XidParameter::AckTimerMs, 0), 3000u) << "our own";
  EXPECT_EQ(xid_value(fields, XidParameter::Retries, 0), 10u) << "our own";
}

TEST(DataLinkXid, WhatOneStationsXidAgreedStaysWithItsLink) {
  auto xid_from = [](Single& s, const char* who, uint32_t window) {
    Ax25Frame xid = s.from_peer(Ax25Type::XID, true, true);
    xid.source = call(who);
    xid.source.flag = false;
    xid.info = xid_encode({{8, window, 1}, {6, 64 * 8, 2}});
    s.link.receive(xid, s.now);
    s.out();
  };
  auto sabm_from = [](Single& s, const char* who) {
    Ax25Frame sabm = s.from_peer(Ax25Type::SABME, true, true);
    sabm.source = call(who);
    s.link.receive(sabm, s.now);
    s.out();
    s.events();
  };
  LinkSettings settings;
  settings.maxframe = 6;
  Single s(settings);
  xid_from(s, "N0BBB", 2);
  sabm_from(s, "N0BBB");
  EXPECT_EQ(s.link.window(), 2);
  EXPECT_EQ(s.link.stats().n1, 64);
  s.link.send(std::string(64 * 5, 'x'), s.now);
  auto out = s.out();
  ASSERT_EQ(out.size(), 2u) << "the window agreed";
  EXPECT_EQ(out[1].info.size(), 64u);
  s.link.receive(s.from_peer(Ax25Type::DISC, true, true), s.now);
  s.out();
  // The next link, with another station, owes nothing to that XID.
  sabm_from(s, "N0CCC");
  EXPECT_EQ(s.link.window(), 6);
  EXPECT_EQ(s.link.stats().n1, DataLink::N1_RECEIVE);
  EXPECT_EQ(s.link.unacknowledged(), 0u);
  EXPECT_EQ(s.link.vs(), 0);
  // Nor does an XID from one station bind a link with another.
  Single t(settings);
  xid_from(t, "N0BBB", 2);
  sabm_from(t, "N0CCC");
  EXPECT_EQ(t.link.window(), 6);
}

}  // namespace
}  // namespace tnc
