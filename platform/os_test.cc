#include "platform/os.h"

#include <gtest/gtest.h>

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

TEST(OsTest, FreeMemoryOfThisSystem) { EXPECT_GT(free_memory_bytes(), 0u); }
}  // namespace
