#include "session/key_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
struct Recorder final : KeyCommand {
  std::vector<int> scans;
  void run(int scan) override { scans.push_back(scan); }
};

TEST(KeyTableTest, EachScanCodeRunsItsRowsCommandAndAnyOtherTheUnknownOne) {
  Recorder single, range, unknown;
  const KeyTable table{{{0x1E, 0x1E, single}, {0x3C, 0x44, range}}, unknown};
  for (int scan : {0x1E, 0x3C, 0x40, 0x44, 0x1D, 0x1F, 0x3B, 0x45, -1, 0x100, 0x1FF}) table.run(scan);
  EXPECT_EQ(single.scans, (std::vector<int>{0x1E}));
  EXPECT_EQ(range.scans, (std::vector<int>{0x3C, 0x40, 0x44}));
  EXPECT_EQ(unknown.scans, (std::vector<int>{0x1D, 0x1F, 0x3B, 0x45, -1, 0x100, 0x1FF}));
}

TEST(KeyTableTest, ALaterRowTakesTheKeysItNamesFromAnEarlierOne) {
  Recorder wide, narrow, unknown;
  const KeyTable table{{{0x10, 0x19, wide}, {0x13, 0x13, narrow}}, unknown};
  table.run(0x12);
  table.run(0x13);
  EXPECT_EQ(wide.scans, (std::vector<int>{0x12}));
  EXPECT_EQ(narrow.scans, (std::vector<int>{0x13}));
  EXPECT_TRUE(unknown.scans.empty());
}
}  // namespace
