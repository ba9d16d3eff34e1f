#include "platform/capture_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "kit/pcap.h"
#include "platform/temp_dir.h"

namespace {
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The header at once, then each frame's record as it is written: a reader
// sees it without a close.
TEST(CaptureFile, HeaderThenEachFrameOnTheDiskAsItIsWritten) {
  TempDir dir;
  const std::string path = dir.path() + "/frames.pcap";
  CaptureFile capture;
  std::string reason;
  ASSERT_TRUE(capture.open(path, reason)) << reason;
  EXPECT_EQ(read_all(path), pcap_file_header(PCAP_LINKTYPE_AX25_KISS));
  const std::string frame("\x00" "AX.25 frame", 12);
  ASSERT_TRUE(capture.write(frame, 0, reason)) << reason;
  const std::string file = read_all(path);
  ASSERT_EQ(file.size(), 24u + 16u + frame.size());
  EXPECT_EQ(file.substr(24 + 8, 4), std::string("\x0c\0\0\0", 4));
  EXPECT_EQ(file.substr(40), frame);
}

TEST(CaptureFile, AFileThatCannotBeMadeSaysWhy) {
  TempDir dir;
  CaptureFile capture;
  std::string reason;
  EXPECT_FALSE(capture.open(dir.path() + "/no/such/dir/frames.pcap", reason));
  EXPECT_EQ(reason, "No such file or directory");
  EXPECT_FALSE(capture.is_open());
  EXPECT_FALSE(capture.write("x", 0, reason));
}
}  // namespace
