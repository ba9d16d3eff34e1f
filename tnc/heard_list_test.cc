#include "tnc/heard_list.h"

#include <gtest/gtest.h>

namespace tnc {
namespace {

Ax25Frame from(std::string_view call, Ax25Type type = Ax25Type::UI, std::vector<std::string> digis = {}) {
  Ax25Frame f;
  std::string reason;
  ax25_parse_address(call, &f.source, &reason);
  ax25_parse_address("CQ", &f.destination, &reason);
  f.type = type;
  for (const std::string& d : digis) {
    Ax25Address a;
    ax25_parse_address(d, &a, &reason);
    a.flag = true;
    f.digipeaters.push_back(a);
  }
  return f;
}

TEST(HeardList, LatestFirstWithPathTimeAndVersion) {
  HeardList list;
  Daytime clock;
  list.heard(from("N0AAA", Ax25Type::UI, {"RELAY"}), clock, 1000);
  list.heard(from("N0BBB", Ax25Type::SABME), clock, 2000);
  list.heard(from("N0AAA", Ax25Type::UI, {"WIDE1-1", "WIDE2-1"}), clock, 66000);
  std::vector<std::string> lines = list.lines(3666000);
  ASSERT_EQ(lines.size(), 2u);
  // Without DAYTIME, how long ago; the path it came by last.
  EXPECT_EQ(lines[0], "N0AAA     01:00:00 ago 2 frames, VIA WIDE1-1,WIDE2-1*");
  EXPECT_EQ(lines[1], "N0BBB     01:01:04 ago 1 frame, v2.2");
  EXPECT_TRUE(list.speaks_v22(from("N0BBB").source));
  EXPECT_FALSE(list.speaks_v22(from("N0AAA").source));
  clock.set(1798117500, 4000000);  // 12/24/26 13:05:00
  list.heard(from("N0CCC-7"), clock, 4005000);
  EXPECT_EQ(list.lines(4005000)[0], "N0CCC-7   12/24/26 13:05:05 1 frame");
}

TEST(HeardList, KeepsTheLatestTwenty) {
  HeardList list;
  Daytime clock;
  for (int i = 0; i < 25; ++i) list.heard(from(std::string("K") + static_cast<char>('A' + i)), clock, 100 + i);
  std::vector<std::string> lines = list.lines(200);
  ASSERT_EQ(lines.size(), HeardList::SIZE);
  EXPECT_EQ(lines.front().substr(0, 2), "KY");
  EXPECT_EQ(lines.back().substr(0, 2), "KF");
}

}  // namespace
}  // namespace tnc
