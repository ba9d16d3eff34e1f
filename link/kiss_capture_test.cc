#include "link/kiss_capture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <ctime>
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

struct Record {
  int64_t us;
  std::string packet;
};

// A pcap file's records, in order.
std::vector<Record> records(const std::string& file) {
  std::vector<Record> out;
  auto u32 = [&](size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(file.data() + at);
    return static_cast<int64_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
  };
  for (size_t at = 24; at + 16 <= file.size();) {
    const size_t length = static_cast<size_t>(u32(at + 8));
    out.push_back({u32(at) * 1000000 + u32(at + 4), file.substr(at + 16, length)});
    at += 16 + length;
  }
  return out;
}

// Each frame a record in the order it passed, with its KISS header byte and
// the time it passed: its age on the monotonic clock taken from the time of day.
TEST(KissCapture, FramesInTheirOrderWithTheTimesTheyPassed) {
  TempDir dir;
  const std::string path = dir.path() + "/c.pcap";
  CaptureFile file;
  std::string reason;
  ASSERT_TRUE(file.open(path, reason)) << reason;
  KissCapture capture(std::move(file));
  timespec before{};
  clock_gettime(CLOCK_REALTIME, &before);
  capture.write({{.ms = 7000, .sent = true, .bytes = std::string("\0to", 3)},
                 {.ms = 9500, .sent = false, .bytes = std::string("\x20" "heard")}},
                10000);
  EXPECT_EQ(capture.failure(), "");
  const auto got = records(read_all(path));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].packet, std::string("\0to", 3));
  EXPECT_EQ(got[1].packet, "\x20" "heard");
  const int64_t now_us = static_cast<int64_t>(before.tv_sec) * 1000000 + before.tv_nsec / 1000;
  EXPECT_NEAR(static_cast<double>(now_us - got[0].us), 3e6, 0.2e6);
  EXPECT_NEAR(static_cast<double>(got[1].us - got[0].us), 2.5e6, 0.01e6);
}
// A write that fails ends the capture, and is told once: here the file may
// not grow past its header and one record.
TEST(KissCapture, AFailedWriteStopsTheCaptureAndIsToldOnce) {
  TempDir dir;
  CaptureFile file;
  std::string reason;
  ASSERT_TRUE(file.open(dir.path() + "/small.pcap", reason)) << reason;
  KissCapture capture(std::move(file));
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  rlimit small = before;
  small.rlim_cur = 24 + 16 + 2;
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  capture.write({{.ms = 1, .sent = true, .bytes = std::string("\0x", 2)}}, 1);
  EXPECT_FALSE(capture.take_failure(reason));
  capture.write({{.ms = 2, .sent = false, .bytes = std::string("\0y", 2)}, {.ms = 3, .sent = true, .bytes = std::string("\0z", 2)}}, 3);
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, old_handler);
  ASSERT_TRUE(capture.take_failure(reason));
  EXPECT_EQ(reason, "File too large");
  EXPECT_FALSE(capture.take_failure(reason));
  EXPECT_EQ(read_all(dir.path() + "/small.pcap").size(), 24u + 16u + 2u);
}
}  // namespace
