/*
 * Checks that Flood gives out exactly the bytes asked for, in the same sequence whatever the chunk
 * size, as CR LF lines of which some outgrow a row.
 */
#include "tools/tncsim/flood.h"

#include <gtest/gtest.h>

namespace tncsim {
namespace {

std::string drain(Flood flood, size_t chunk) {
  std::string all;
  for (std::string part; !(part = flood.next(chunk)).empty();) {
    EXPECT_LE(part.size(), chunk);
    all += part;
  }
  EXPECT_EQ(flood.remaining(), 0u);
  return all;
}

TEST(TncFlood, ExactlyTheBytesAskedForWhateverTheChunks) {
  const std::string whole = drain(Flood(100'003), 100'003);
  EXPECT_EQ(whole.size(), 100'003u);
  for (size_t chunk : {1, 7, 80, 4096}) EXPECT_EQ(drain(Flood(100'003), chunk), whole) << chunk;
  EXPECT_EQ(drain(Flood(0), 10), "");
  // A smaller total is a prefix of a larger one: the text is simply cut off.
  EXPECT_EQ(drain(Flood(5), 10), whole.substr(0, 5));
}

TEST(TncFlood, LinesEndInCrLfAndSomeAreLongerThanARow) {
  const std::string text = drain(Flood(20'000), 512);
  size_t lines = 0, long_lines = 0, start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    ++lines;
    if (end - start > 79) ++long_lines;
    for (size_t i = start; i < end; ++i) ASSERT_GE(static_cast<unsigned char>(text[i]), 0x20) << i;
  }
  EXPECT_GT(lines, 100u);
  EXPECT_GT(long_lines, 10u);
  // With no LF at all both searches give npos, and npos + 1 wraps to 0, so the comparison still
  // fails.
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
}

}  // namespace
}  // namespace tncsim
