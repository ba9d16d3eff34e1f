#include "kit/pcap.h"

#include <gtest/gtest.h>

namespace {
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

TEST(Pcap, TheFileHeaderNamesVersionSnapLengthAndLinkType) {
  EXPECT_EQ(pcap_file_header(PCAP_LINKTYPE_AX25_KISS),
            bytes({0xD4, 0xC3, 0xB2, 0xA1, 2, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 202, 0, 0, 0}));
}

// Seconds and microseconds apart, both lengths, then the packet as it is.
TEST(Pcap, ARecordCarriesItsTimeItsLengthsAndItsBytes) {
  const std::string packet = bytes({0x00, 0x9C, 0x60, 0x86, 0xC0, 0xFF});
  const int64_t t = 1767225600LL * 1000000 + 123456;  // 2026-01-01 00:00:00.123456 UTC
  EXPECT_EQ(pcap_record(t, packet), bytes({0x00, 0xB9, 0x55, 0x69, 0x40, 0xE2, 0x01, 0x00, 6, 0, 0, 0, 6, 0, 0, 0}) + packet);
  EXPECT_EQ(pcap_record(0, "").size(), 16u);
}
}  // namespace
