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
  const int64_t t0 = clock.now_ms();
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
  EXPECT_LT(clock.now_ms() - t0, 3000) << "answered within the wait";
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
  ASSERT_TRUE(tnc::ax25_decode(got[0].bytes, false, &f, &reason)) << reason;
  EXPECT_EQ(f.type, tnc::Ax25Type::SABM);
  ASSERT_TRUE(tnc::ax25_decode(got[1].bytes, false, &f, &reason)) << reason;
  EXPECT_EQ(f.type, tnc::Ax25Type::UA);
  EXPECT_TRUE(own().take_frames().empty());
  own().capture(false);
  ASSERT_TRUE(comm.send_line("hello"));
  next_frame();
  EXPECT_TRUE(own().take_frames().empty()) << "kept only while capturing";
}
}  // namespace
