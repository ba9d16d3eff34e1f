#include "kit/spsc_ring.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(SpscRing, OddSizeRoundsUpAndFullAtSizeMinusOne) {
  struct Case {
    unsigned asked, size;
  } cases[] = {{7, 8}, {8, 8}, {8191, 8192}, {1, 2}};
  for (const Case& c : cases) {
    SpscRing ring(c.asked);
    EXPECT_EQ(ring.size(), c.size);
    for (unsigned i = 0; i < c.size - 1; ++i) ASSERT_TRUE(ring.push(uint8_t(i))) << c.asked;
    EXPECT_FALSE(ring.push(0xFF)) << c.asked;
    EXPECT_EQ(ring.count(), c.size - 1);
    EXPECT_EQ(ring.space(), 0u);
    for (unsigned i = 0; i < c.size - 1; ++i) ASSERT_EQ(ring.pop(), int(uint8_t(i)));
    EXPECT_EQ(ring.pop(), -1);
  }
}

TEST(SpscRing, KeepsOrderAndCountAcrossWrapAround) {
  SpscRing ring(6);
  int next_in = 0, next_out = 0;
  for (int round = 0; round < 20; ++round) {
    // Uneven fill and drain so the indices wrap at every position.
    for (int i = 0; i < 1 + round % 5; ++i) ASSERT_TRUE(ring.push(uint8_t(next_in++)));
    ASSERT_EQ(ring.count(), unsigned(next_in - next_out));
    uint8_t seen[8];
    unsigned n = ring.peek(seen, 2);
    for (unsigned i = 0; i < n; ++i) ASSERT_EQ(seen[i], uint8_t(next_out + i));
    ring.consume(n);
    next_out += n;
    while (next_out < next_in) ASSERT_EQ(ring.pop(), uint8_t(next_out++));
    ASSERT_EQ(ring.count(), 0u);
  }
}

TEST(SpscRing, EntriesStayWholeWhenNearlyFull) {
  SpscRing ring(8);  // 7 bytes: three entries and one byte that cannot hold a fourth
  EXPECT_EQ(ring.pop2(), -1);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ring.push2(uint8_t('a' + i), uint8_t(0x30 + i)));
  EXPECT_FALSE(ring.push2('x', 0x99));
  EXPECT_EQ(ring.count(), 6u);
  for (int round = 0; round < 10; ++round) {  // wrap entries around the end
    int e = ring.pop2();
    ASSERT_GE(e, 0);
    int k = e & 0xFF;
    EXPECT_EQ(e >> 8, 0x30 + (k - 'a'));
    ASSERT_TRUE(ring.push2(uint8_t(k), uint8_t(e >> 8)));
  }
  EXPECT_EQ(ring.count(), 6u);
}

TEST(SpscRing, TwoThreadsSeeEveryByteInOrder) {
  SpscRing ring(64);
  constexpr int kBytes = 200000;
  std::thread producer([&] {
    for (int i = 0; i < kBytes; ++i)
      while (!ring.push(uint8_t(i * 7))) std::this_thread::yield();
  });
  int wrong = 0;
  for (int i = 0; i < kBytes; ++i) {
    int b;
    while ((b = ring.pop()) < 0) std::this_thread::yield();
    if (b != uint8_t(i * 7)) ++wrong;
  }
  producer.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(ring.count(), 0u);
}

TEST(SpscRing, CountSeenLagsBehindPushesUntilTheConsumerLooks) {
  SpscRing ring(16);
  EXPECT_EQ(ring.count_seen(), 0u);
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(ring.push(uint8_t(i)));
  EXPECT_EQ(ring.count_seen(), 0u);  // the consumer has not looked yet
  EXPECT_EQ(ring.pop(), 0);          // looks, and takes one
  EXPECT_EQ(ring.count_seen(), 5u);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(ring.push2(uint8_t(i), uint8_t(i)));
  EXPECT_EQ(ring.count_seen(), 5u);
  EXPECT_EQ(ring.count(), 13u);
  for (int i = 1; i < 6; ++i) ASSERT_EQ(ring.pop(), i);
  EXPECT_EQ(ring.count_seen(), 0u);
  EXPECT_EQ(ring.pop2(), 0);  // looks again
  EXPECT_EQ(ring.count_seen(), 6u);
}

TEST(SpscRing, TwoThreadsSeeEveryEntryWholeThroughWrapAround) {
  SpscRing ring(10);  // four entries: the indices wrap around again and again
  constexpr int kEntries = 100000;
  std::thread producer([&] {
    for (int i = 0; i < kEntries; ++i)
      while (!ring.push2(uint8_t(i), uint8_t(i * 3))) std::this_thread::yield();
  });
  int wrong = 0;
  for (int i = 0; i < kEntries; ++i) {
    int e;
    while ((e = ring.pop2()) < 0) std::this_thread::yield();
    if (e != (uint8_t(i) | uint8_t(i * 3) << 8)) ++wrong;
    if (ring.count_seen() > ring.count()) ++wrong;
  }
  producer.join();
  EXPECT_EQ(wrong, 0);
}
