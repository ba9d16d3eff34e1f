#include "platform/os.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace {
TEST(OsTest, MemAvailableReadFromMeminfo) {
  struct Case {
    const char* text;
    std::optional<uint64_t> bytes;
  } cases[] = {
      {"MemTotal:        8000000 kB\nMemFree:  100 kB\nMemAvailable:    2048 kB\n", 2048u * 1024},
      {"MemAvailable: 0 kB\n", 0u},
      {"MemAvailable:   4194304 kB\n", 4294967296u},  // 4 GiB and more are not capped
      {"MemAvailable:   67108864 kB\n", 68719476736u},
      {"MemAvailable:   99999999999999999 kB\n", UINT64_MAX},   // saturates, never wraps
      {"MemAvailable:   999999999999999999999 kB\n", UINT64_MAX},
      {"MemTotal: 5 kB\nMemFree: 3 kB\n", std::nullopt},
      {"XMemAvailable: 7 kB\n", std::nullopt},
      {"MemAvailable: kB\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(mem_available_bytes(c.text), c.bytes) << c.text;
}

// What the system says, read beside the call: the two readings are a moment
// apart, so they agree within a margin, and neither exceeds the memory there is.
TEST(OsTest, FreeMemoryIsWhatTheSystemReports) {
  auto read_meminfo = [] {
    std::ifstream file("/proc/meminfo");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  };
  const std::string before = read_meminfo();
  const uint64_t got = free_memory_bytes();
  const std::string after = read_meminfo();
  auto a = mem_available_bytes(before), b = mem_available_bytes(after);
  ASSERT_TRUE(a && b) << before;
  const uint64_t lo = std::min(*a, *b), hi = std::max(*a, *b);
  const uint64_t margin = 64u << 20;  // other programs come and go meanwhile
  EXPECT_GE(got + margin, lo);
  EXPECT_LE(got, hi + margin);
  uint64_t total_kb = 0;
  std::istringstream(before.substr(before.find("MemTotal:") + 9)) >> total_kb;
  EXPECT_LE(got, total_kb * 1024);
}
}  // namespace
