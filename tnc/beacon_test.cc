#include "tnc/beacon.h"

#include <gtest/gtest.h>

namespace tnc {
namespace {

TEST(Beacon, DueEveryPeriodOnlyWithAText) {
  Beacon b;
  EXPECT_EQ(b.next_deadline(), -1);
  b.set_every(3, 1000);
  EXPECT_EQ(b.next_deadline(), 31000);
  EXPECT_FALSE(b.due(30999));
  EXPECT_FALSE(b.due(31000));  // no text: nothing to send, but the period goes on
  EXPECT_EQ(b.next_deadline(), 61000);
  b.set_text(std::string(200, 'x'));
  EXPECT_EQ(b.text().size(), Beacon::MAX_TEXT);
  EXPECT_TRUE(b.due(61000));
  EXPECT_EQ(b.next_deadline(), 91000);
  b.set_every(0, 70000);
  EXPECT_EQ(b.next_deadline(), -1);
  EXPECT_FALSE(b.due(100000));
}

}  // namespace
}  // namespace tnc
