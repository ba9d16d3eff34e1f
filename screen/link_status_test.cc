#include "screen/link_status.h"

#include <string>
#include <vector>

#include "kit/keys.h"
#include "tests/support/program_test.h"

namespace {
LinkStatus sample() {
  LinkStatus l;
  l.stream = 2;
  l.station = "N0BBB-3";
  l.path = "N0DIG,N0DIG2-1";
  l.state = "TimerRecovery";
  l.modulo = 128;
  l.vs = 100, l.vr = 17, l.va = 99;
  l.srt_ms = 450, l.t1_ms = 1200, l.retries = 2;
  l.frames_sent = 34, l.frames_received = 30;
  l.rej_sent = 1, l.rej_received = 4, l.rnr_sent = 5, l.rnr_received = 6, l.resets = 7;
  l.window = 32, l.n1 = 256;
  l.bytes_waiting = 1234;
  return l;
}

TEST(LinkStatusLines, EachFieldInItsPlaceWithinTheWidth) {
  const std::vector<std::string> lines = link_status_lines(sample(), 77);
  ASSERT_EQ(lines.size(), static_cast<size_t>(LINK_STATUS_LINES));
  EXPECT_EQ(lines[0], "2 N0BBB-3 via N0DIG,N0DIG2-1 TimerRecovery         v2.2 mod 128 k 32 N1 256");
  EXPECT_EQ(lines[1], "  V(S) 100  V(R) 17  V(A) 99  SRT 450 ms  T1 1200 ms  retries 2");
  EXPECT_EQ(lines[2], "  frames 34/30  REJ 1/4  RNR 5/6 (sent/rcvd)  resets 7  waiting 1234 bytes");
  LinkStatus v20 = sample();
  v20.modulo = 8;
  v20.path.clear();
  EXPECT_EQ(link_status_lines(v20, 77)[0].substr(0, 10), "2 N0BBB-3 ");
  EXPECT_NE(link_status_lines(v20, 77)[0].find("v2.0 mod 8   k 32"), std::string::npos);
  for (const std::string& line : link_status_lines(sample(), 40)) EXPECT_LE(line.size(), 40u);
}

// A source whose numbers move each time it is read, as a live link's do.
struct MovingLinks : LinkStatusSource {
  int reads = 0;
  int count = 1;
  std::vector<LinkStatus> link_status() override {
    ++reads;
    std::vector<LinkStatus> links;
    for (int n = 1; n <= count; ++n) {
      LinkStatus l = sample();
      l.stream = n;
      l.frames_sent = static_cast<uint64_t>(reads);
      links.push_back(l);
    }
    return links;
  }
};

struct LinkStatusWindowTest : ProgramTest {
  void SetUp() override {
    ProgramTest::SetUp();
    build_layout();
  }
  LinkStatusWindow window{platform, popups, wait_loop};
};

TEST_F(LinkStatusWindowTest, RedrawsWhileItStandsAndClosesWithEsc) {
  MovingLinks links;
  std::vector<std::string> seen;
  bool titled = false;
  clock.on_wait = [&](int64_t now) {
    titled = titled || row(0).find("Status of the links") != std::string::npos;
    if (seen.empty() || seen.back() != row(3)) seen.push_back(row(3));
    if (now >= 3 * LinkStatusWindow::REFRESH_MS && !keyboard.pending()) keyboard.type(keys::ESC);
  };
  window.show(links);
  clock.on_wait = nullptr;
  EXPECT_GE(links.reads, 3);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_NE(seen[0].find("frames 1/30"), std::string::npos) << seen[0];
  EXPECT_NE(seen[1].find("frames 2/30"), std::string::npos) << seen[1];
  EXPECT_TRUE(titled);
  EXPECT_EQ(fake_screen.open_windows(), 5);
}

TEST_F(LinkStatusWindowTest, PagesThroughMoreLinksThanItHolds) {
  MovingLinks links;
  links.count = 9;
  std::vector<int> keys_to_type = {keys::PGDN, keys::PGDN, keys::PGUP, keys::ESC};
  std::vector<std::string> firsts;
  size_t next = 0;
  clock.on_wait = [&](int64_t) {
    if (keyboard.pending() || next >= keys_to_type.size()) return;
    firsts.push_back(row(1).substr(2, 2));
    keyboard.type(keys_to_type[next++]);
  };
  window.show(links);
  clock.on_wait = nullptr;
  // Six links a page in the 18 rows: the seventh heads the second page; a
  // PgDn past the last page stays there.
  EXPECT_EQ(firsts, (std::vector<std::string>{"1 ", "7 ", "7 ", "1 "}));
}

TEST_F(LinkStatusWindowTest, WithoutALinkItSaysSo) {
  MovingLinks links;
  links.count = 0;
  std::string text;
  clock.on_wait = [&](int64_t) {
    text = row(1);
    keyboard.type(keys::ESC);
  };
  window.show(links);
  clock.on_wait = nullptr;
  EXPECT_NE(text.find("No link stands."), std::string::npos) << text;
}
}  // namespace
