#include "kit/receive_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

std::string take_all(ReceiveQueue& q, unsigned max, std::string* statuses = nullptr) {
  std::string out;
  uint8_t buf[64], status;
  while (unsigned n = q.take(buf, max, status)) {
    out.append(reinterpret_cast<char*>(buf), n);
    if (statuses) statuses->append(n, char(status));
  }
  return out;
}

const uint8_t* bytes(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(ReceiveQueue, BatchesKeepOrderAndStatusThroughWrapAround) {
  ReceiveQueue q(32);
  std::string in, out, want_status, got_status;
  int next = 0;
  for (int round = 0; round < 40; ++round) {
    // Batches of uneven length, taken in uneven pieces, so that headers and
    // bytes wrap at every position.
    for (int b = 0; b < 1 + round % 3; ++b) {
      std::string batch;
      for (int i = 0; i < 1 + (round * 3 + b) % 7; ++i) batch += char('a' + next++ % 26);
      uint8_t status = uint8_t(0x10 * (1 + (round + b) % 15));
      if (batch.size() > q.room(q.count())) break;
      ASSERT_TRUE(q.push(bytes(batch), unsigned(batch.size()), status));
      in += batch;
      want_status.append(batch.size(), char(status));
    }
    out += take_all(q, 1 + round % 4, &got_status);
    ASSERT_EQ(q.count(), 0u);
  }
  EXPECT_EQ(out, in);
  EXPECT_EQ(got_status, want_status);
}

TEST(ReceiveQueue, HeadersCountAgainstTheSizeAndAFullQueueTakesNothing) {
  ReceiveQueue q(16);  // holds 15 bytes
  EXPECT_EQ(q.room(0), 12u);
  EXPECT_FALSE(q.push(bytes("0123456789abc"), 13, 0));
  EXPECT_EQ(q.count(), 0u);
  ASSERT_TRUE(q.push(bytes("01234567"), 8, 0x30));
  EXPECT_EQ(q.count(), 11u);
  EXPECT_EQ(q.room(11), 1u);
  EXPECT_FALSE(q.push(bytes("xy"), 2, 0));
  ASSERT_TRUE(q.push(bytes("x"), 1, 0x10));
  EXPECT_EQ(q.room(q.count()), 0u);
  EXPECT_EQ(take_all(q, 64), "01234567x");
}

TEST(ReceiveQueue, LineErrorsGoWithTheFirstByteOfTheirBatch) {
  ReceiveQueue q(64);
  ASSERT_TRUE(q.push(bytes("abc"), 3, 0x80 | 0x05));
  ASSERT_TRUE(q.push(bytes("d"), 1, 0x80 | 0x01));
  EXPECT_EQ(q.take(), 'a' | (0x85 << 8));
  EXPECT_EQ(q.take(), 'b' | (0x80 << 8));
  uint8_t buf[8], status;
  EXPECT_EQ(q.take(buf, 8, status), 1u);  // one batch at a time
  EXPECT_EQ(buf[0], 'c');
  EXPECT_EQ(q.take(buf, 8, status), 1u);
  EXPECT_EQ(status, 0x81);
  EXPECT_EQ(q.take(), -1);
}

TEST(ReceiveQueue, TwoThreadsSeeEveryByteInOrderWithItsStatus) {
  ReceiveQueue q(1000);
  constexpr int kBatches = 20000;
  std::thread producer([&] {
    uint8_t buf[40];
    for (int b = 0; b < kBatches; ++b) {
      unsigned n = 1 + b % 37;
      for (unsigned i = 0; i < n; ++i) buf[i] = uint8_t(b + i);
      while (!q.push(buf, n, uint8_t(b << 4))) std::this_thread::yield();
    }
  });
  int b = 0;
  unsigned at = 0;
  uint8_t buf[16], status;
  while (b < kBatches) {
    unsigned n = q.take(buf, 1 + b % 16, status);
    for (unsigned i = 0; i < n; ++i) {
      ASSERT_EQ(buf[i], uint8_t(b + at)) << b;
      ASSERT_EQ(status, uint8_t(b << 4)) << b;
      if (++at == unsigned(1 + b % 37)) at = 0, ++b;
    }
    if (n == 0) std::this_thread::yield();
  }
  producer.join();
  EXPECT_EQ(q.count(), 0u);
}

}  // namespace
