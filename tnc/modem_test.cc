#include "tnc/modem.h"

#include <gtest/gtest.h>

namespace tnc {
namespace {

TEST(Modem, TakesOnlyItsOwnPortsFrames) {
  Modem m(2);
  m.feed(kiss_data_frame(0, "port zero") + kiss_data_frame(2, "port two") + kiss_data_frame(3, "port three"), 0);
  std::string payload;
  ASSERT_TRUE(m.take(&payload));
  EXPECT_EQ(payload, "port two");
  EXPECT_FALSE(m.take(&payload));
}

TEST(Modem, CapturesWhatItHeardAndSentOnceAsked) {
  Modem m(1);
  Ax25Frame f;
  std::string reason;
  ax25_parse_address("N0AAA", &f.source, &reason);
  ax25_parse_address("CQ", &f.destination, &reason);
  f.info = "hi";
  m.transmit(f, 10);
  EXPECT_TRUE(m.take_captured().empty());
  m.set_capture(true);
  m.transmit(f, 20);
  m.feed(kiss_data_frame(1, "heard") + kiss_data_frame(0, "other port"), 30);
  std::deque<CapturedFrame> c = m.take_captured();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_TRUE(c[0].sent);
  EXPECT_EQ(c[0].time_ms, 20);
  EXPECT_EQ(c[0].kiss, std::string("\x10", 1) + ax25_encode(f));
  EXPECT_FALSE(c[1].sent);
  EXPECT_EQ(c[1].kiss, std::string("\x10heard"));
  EXPECT_EQ(m.take_output(), kiss_data_frame(1, ax25_encode(f)) + kiss_data_frame(1, ax25_encode(f)));
}

}  // namespace
}  // namespace tnc
