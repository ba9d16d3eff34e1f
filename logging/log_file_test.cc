#include "logging/log_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {
struct LogFileTest : ::testing::Test {
  std::string path;
  void SetUp() override {
    char name[] = "/tmp/pelmor-log-file-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    path = name;
  }
  void TearDown() override { std::remove(path.c_str()); }
  std::string on_disk() const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(LogFileTest, AppendsWithCrLfAndOnlyFlushesWhenAsked) {
  {
    std::ofstream(path, std::ios::binary) << "before\r\n";
  }
  LogFile log;
  ASSERT_TRUE(log.open(path));
  log.write("one\ntwo");
  log.put('\n');
  log.put('\x1a');
  EXPECT_EQ(on_disk(), "before\r\n");  // still in the buffer
  EXPECT_TRUE(log.pending());
  ASSERT_TRUE(log.flush());
  EXPECT_FALSE(log.pending());
  EXPECT_EQ(on_disk(), "before\r\none\r\ntwo\r\n\x1a");
  log.write("\n");
  ASSERT_TRUE(log.close());
  EXPECT_FALSE(log.is_open());
  EXPECT_EQ(on_disk(), "before\r\none\r\ntwo\r\n\x1a\r\n");
  log.put('x');  // closed: taken by nobody
  EXPECT_TRUE(log.close());
  EXPECT_EQ(on_disk(), "before\r\none\r\ntwo\r\n\x1a\r\n");
}

TEST_F(LogFileTest, MoreThanTheBufferGoesOutWhole) {
  LogFile log;
  ASSERT_TRUE(log.open(path));
  std::string text;
  for (int i = 0; i < 200000; ++i) text += static_cast<char>(i % 7 == 6 ? '\n' : 'a' + i % 26);
  std::string want;
  for (char c : text) {
    if (c == '\n') want += '\r';
    want += c;
  }
  // A byte at a time, and in pieces of a row or of more than the buffer, so
  // that a line feed falls on the buffer's last place too.
  for (size_t piece : {size_t{1}, size_t{79}, size_t{70001}}) {
    SCOPED_TRACE(piece);
    std::remove(path.c_str());
    ASSERT_TRUE(log.open(path));
    for (size_t i = 0; i < text.size(); i += piece) {
      if (piece == 1)
        log.put(text[i]);
      else
        log.write(std::string_view(text).substr(i, piece));
    }
    ASSERT_TRUE(log.close());
    EXPECT_EQ(on_disk(), want);
  }
}

TEST_F(LogFileTest, AnOpenFailureKeepsTheSystemsReason) {
  LogFile log;
  EXPECT_FALSE(log.open("/nonexistent-dir/log.txt"));
  EXPECT_FALSE(log.is_open());
  EXPECT_EQ(log.error(), std::strerror(ENOENT));
  EXPECT_EQ(log.name(), "/nonexistent-dir/log.txt");
}

TEST_F(LogFileTest, AFullDeviceFailsOnceWithItsReasonAndTakesNothingMore) {
  LogFile log;
  ASSERT_TRUE(log.open("/dev/full"));
  log.write("text\n");
  EXPECT_FALSE(log.failed());  // nothing has reached the system yet
  EXPECT_FALSE(log.flush());
  EXPECT_TRUE(log.failed());
  EXPECT_EQ(log.error(), std::strerror(ENOSPC));
  log.write("more");
  EXPECT_FALSE(log.pending());
  log.resume();
  log.write("closing\n");
  EXPECT_FALSE(log.close());  // the last line is tried, and fails too
  EXPECT_FALSE(log.is_open());
  EXPECT_EQ(log.error(), std::strerror(ENOSPC));
}

TEST_F(LogFileTest, AFullBufferMeetingAFullDeviceFails) {
  LogFile log;
  ASSERT_TRUE(log.open("/dev/full"));
  for (int i = 0; i < 100000 && !log.failed(); ++i) log.put('x');
  EXPECT_TRUE(log.failed());
  EXPECT_EQ(log.error(), std::strerror(ENOSPC));
}
}  // namespace
