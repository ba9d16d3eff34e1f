/*
 * Runs Pelmor's own Station against KissFarEnd in memory, on a clock that the bench moves itself.
 * type() feeds the keyboard, move() carries modem bytes both ways until neither side has more, and
 * wait_for() jumps to the next deadline on either side, so seconds of radio time take no real
 * waiting. What the terminal shows gathers in screen, which is not cleared between steps.
 */
#include "tools/tncsim/kiss_far_end.h"

#include <gtest/gtest.h>

#include "tnc/station.h"

namespace tncsim {
namespace {

// Pelmor's own TNC on one side, the simulated air on the other, in memory.
struct Bench {
  explicit Bench(bool heard) : far(now, heard), station(now, options()) {}
  static tnc::StationOptions options() {
    tnc::StationOptions o;
    o.mycall = "N0CALL";
    return o;
  }
  void type(std::string_view text) {
    station.terminal_input(text, now);
    move();
  }
  void move() {
    // The bound keeps two sides that go on answering one another from hanging the test.
    for (int i = 0; i < 100; ++i) {
      std::string up = station.take_modem_output();
      std::string down = far.receive(up, now);
      screen += station.take_terminal_output();
      if (down.empty() && up.empty()) return;
      station.modem_input(down, now);
      screen += station.take_terminal_output();
    }
  }
  // Runs the clock until the text shows or limit ms pass.
  bool wait_for(std::string_view text, int64_t limit) {
    int64_t end = now + limit;
    while (screen.find(text) == std::string::npos) {
      int64_t next = -1;
      for (int64_t d : {far.next_event_ms(), station.next_deadline()})
        if (d >= 0 && (next < 0 || d < next)) next = d;
      if (next < 0 || next > end) return false;
      // A deadline already past must not turn the clock back.
      now = std::max(now, next);
      station.modem_input(far.tick(now), now);
      station.serve_timers(now);
      move();
    }
    return true;
  }
  // far and station read now while they are built, so it has to stay declared above them.
  int64_t now = 10000;
  KissFarEnd far;
  tnc::Station station;
  std::string screen;
};

TEST(KissFarEnd, AnswersAConnectTalksAndHangsUpOnBye) {
  Bench b(false);
  b.type("c W1AW\r");
  ASSERT_TRUE(b.wait_for("*** CONNECTED to W1AW", 10000)) << b.screen;
  ASSERT_TRUE(b.wait_for("Welcome to W1AW's simulated station.", 10000)) << b.screen;
  b.type("hello over kiss\r");
  ASSERT_TRUE(b.wait_for("Roger, you said: hello over kiss\r\n", 10000)) << b.screen;
  b.type("bye\r");
  ASSERT_TRUE(b.wait_for("73, thanks for the contact.\r\n", 10000)) << b.screen;
  ASSERT_TRUE(b.wait_for("*** DISCONNECTED", 10000)) << b.screen;
  EXPECT_TRUE(b.far.link().idle());
}

TEST(KissFarEnd, OtherStationsAreHeardOnTheMonitor) {
  Bench b(true);
  b.type("monitor on\r");
  ASSERT_TRUE(b.wait_for("KD4ABC>CQ,WIDE1-1: CQ CQ de KD4ABC", 10000)) << b.screen;
  // Third in the table: due 1500 + 2500 + 1800 = 5800 ms after the start.
  ASSERT_TRUE(b.wait_for("N2DEF>K1ABC,KC3GHI*: Are you on", 20000)) << b.screen;
}

}  // namespace
}  // namespace tncsim
