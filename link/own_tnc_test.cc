#include "link/own_tnc.h"

#include "tests/support/kiss_port_test.h"

namespace {
using OwnTncTest = KissPortTest;

// Every wait serves our own TNC: a SABM heard while a pop-up's key wait
// stands is answered at once, not when the main loop comes back.
TEST_F(OwnTncTest, AWaitOfAnyKindAnswersThePeerWhileTheScreenTakesNothing) {
  LentWaitService served(wait_state, comm);
  tnc::Ax25Frame sabm;
  sabm.destination = call("N0AAA");
  sabm.source = call("N0BBB");
  sabm.destination.flag = true;
  sabm.type = tnc::Ax25Type::SABM;
  sabm.poll_final = true;
  d->deliver(tnc::kiss_data_frame(0, tnc::ax25_encode(sabm)));
  // What a pop-up does: waits for a key, which comes only once the UA is out.
  clock.on_wait = [&](int64_t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!d->sent().empty() && keyboard.pending() == 0) keyboard.type('x');
  };
  EXPECT_EQ(wait_loop.get_key(), 'x');
  clock.on_wait = nullptr;
  take_text_meanwhile = false;
  tnc::Ax25Frame ua = next_frame();
  EXPECT_EQ(ua.type, tnc::Ax25Type::UA);
  EXPECT_TRUE(ua.poll_final);
  ASSERT_EQ(comm.links_up().size(), 1u);
  EXPECT_EQ(comm.links_up()[0].peer, "N0BBB");
  EXPECT_TRUE(text.empty()) << "the text waits for the screen: " << text;
  EXPECT_GT(own().text_held(), 0u);
  receive_bytes_into(text);
  EXPECT_NE(text.find("*** CONNECTED to N0BBB"), std::string::npos) << text;
}

// Text nobody takes is held, in order; past the high-water mark the links are
// busy, and once taken below the low-water mark ready again. Nothing is lost.
TEST_F(OwnTncTest, HeldTextPassesTheMarksAndComesOutWholeAndInOrder) {
  connect();
  text.clear();
  take_text_meanwhile = false;
  std::string expect;
  int ns = 0;
  while (own().text_held() < TNC_TEXT_HIGH_WATER) {
    std::string line = "line " + std::to_string(ns) + std::string(200, '.') + "\r";
    peer_i(ns % 8, 0, line);
    expect += line;
    ++ns;
    const size_t before = own().text_held();
    for (int i = 0; i < 3000 && own().text_held() == before; ++i) {
      own().serve(clock.now_ms());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(own().text_held(), before) << "I frame " << ns << " not taken";
    ASSERT_EQ(own().busy(), own().text_held() >= TNC_TEXT_HIGH_WATER);
  }
  EXPECT_TRUE(own().busy());
  // The peer hears of it at once: RNR with our V(R), all its frames taken.
  auto next_of = [&](tnc::Ax25Type type) {
    for (tnc::Ax25Frame f = next_frame(); frames_seen < frames.size() + 1; f = next_frame())
      if (f.type == type || f.type == tnc::Ax25Type::I) return f;
    return tnc::Ax25Frame{};
  };
  tnc::Ax25Frame rnr = next_of(tnc::Ax25Type::RNR);
  EXPECT_EQ(rnr.type, tnc::Ax25Type::RNR);
  EXPECT_EQ(rnr.nr, ns % 8);
  // Taken down to just above the low mark: still busy; past it, ready.
  uint8_t buf[256];
  std::string got;
  while (own().text_held() > TNC_TEXT_LOW_WATER + sizeof buf) {
    TncTextTag tag;
    const size_t n = comm.receive_text(buf, sizeof buf, tag);
    ASSERT_GT(n, 0u);
    got.append(reinterpret_cast<char*>(buf), n);
  }
  EXPECT_TRUE(own().busy());
  receive_bytes_into(got);
  EXPECT_FALSE(own().busy());
  tnc::Ax25Frame rr = next_of(tnc::Ax25Type::RR);
  EXPECT_EQ(rr.type, tnc::Ax25Type::RR);
  EXPECT_EQ(rr.nr, ns % 8);
  // The station's own echo of each line ends "\r\n": compare the peer's text alone.
  std::string peer_text;
  for (char c : got)
    if (c != '\n') peer_text += c;
  EXPECT_EQ(peer_text, expect);
}

TEST_F(OwnTncTest, EndingTheLinksSendsADiscAndTheBoundIsAFewSeconds) {
  connect();
  take_text_meanwhile = false;
  const int64_t bound = comm.disconnect_links();
  EXPECT_GE(bound, 1000);
  EXPECT_LE(bound, 5000);
  tnc::Ax25Frame disc = next_frame();
  EXPECT_EQ(disc.type, tnc::Ax25Type::DISC);
  EXPECT_TRUE(disc.poll_final);
  answer(tnc::Ax25Type::UA);
  for (int i = 0; i < 3000 && !comm.links_up().empty(); ++i) {
    own().serve(clock.now_ms());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(comm.links_up().empty());
  EXPECT_EQ(comm.disconnect_links(), 0) << "nothing to end";
}

TEST_F(OwnTncTest, ACaptureHasTheFramesHeardAndSentWithoutKiss) {
  own().capture(true);
  connect();
  std::vector<TncFrame> got = own().take_frames();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].sent);
  EXPECT_FALSE(got[1].sent);
  tnc::Ax25Frame f;
  std::string reason;
  // The KISS command byte of port 0's data, then the AX.25 frame.
  EXPECT_EQ(got[0].bytes[0], '\0');
  ASSERT_TRUE(tnc::ax25_decode(got[0].bytes.substr(1), false, &f, &reason)) << reason;
  EXPECT_EQ(f.type, tnc::Ax25Type::SABM);
  ASSERT_TRUE(tnc::ax25_decode(got[1].bytes.substr(1), false, &f, &reason)) << reason;
  EXPECT_EQ(f.type, tnc::Ax25Type::UA);
  EXPECT_TRUE(own().take_frames().empty());
  own().capture(false);
  ASSERT_TRUE(comm.send_line("hello"));
  next_frame();
  EXPECT_TRUE(own().take_frames().empty()) << "kept only while capturing";
}
// Once the program shows a window per stream, text comes tagged by window and
// kind: a peer's data is no link message of ours, and typing goes to a stream.
TEST_F(OwnTncTest, WithWindowsOpenTextIsTaggedByWindowAndKind) {
  comm.open_windows();
  ASSERT_TRUE(comm.send_line("C N0BBB"));
  take_text_meanwhile = false;
  ASSERT_EQ(next_frame().type, tnc::Ax25Type::SABM);
  answer(tnc::Ax25Type::UA);
  peer_i(0, 0, "hi\a there\r");
  struct Piece {
    int window;
    TncTextKind kind;
    std::string text;
  };
  std::vector<Piece> pieces;
  std::string all;
  ASSERT_TRUE(eventually([&] {
    uint8_t buf[256];
    TncTextTag tag;
    while (size_t n = comm.receive_text(buf, sizeof buf, tag)) {
      pieces.push_back({tag.window, tag.kind, std::string(reinterpret_cast<char*>(buf), n)});
      all += pieces.back().text;
    }
    return all.find("there") != std::string::npos;
  })) << all;
  bool connected_in_0 = false, connected_in_1 = false, data_in_1 = false;
  for (const Piece& p : pieces) {
    if (p.text.find("*** CONNECTED to N0BBB") != std::string::npos && p.kind == TncTextKind::LINK_MESSAGE)
      (p.window == 0 ? connected_in_0 : connected_in_1) = true;
    if (p.text.find("hi\a there") != std::string::npos) {
      EXPECT_EQ(p.kind, TncTextKind::DATA) << "a peer's BEL is only a glyph";
      data_in_1 = p.window == 1;
    }
  }
  EXPECT_TRUE(connected_in_0 && connected_in_1 && data_in_1) << all;
  ASSERT_TRUE(comm.send_line("to the stream", nullptr, 1));
  tnc::Ax25Frame f = next_frame();
  while (f.type != tnc::Ax25Type::I) f = next_frame();
  EXPECT_EQ(f.info, "to the stream\r");
}
}  // namespace
