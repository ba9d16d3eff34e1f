#include "tnc/yapp_packet.h"

#include <gtest/gtest.h>

#include <vector>

namespace tnc {
namespace {

std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out += static_cast<char>(b);
  return out;
}

std::vector<YappPacket> decode(std::string_view stream, size_t chunk, bool checksum = false) {
  YappDecoder decoder;
  decoder.set_checksum(checksum);
  std::vector<YappPacket> out;
  for (size_t i = 0; i < stream.size(); i += chunk) {
    decoder.feed(stream.substr(i, chunk));
    for (YappPacket p; decoder.take(&p);) out.push_back(p);
  }
  return out;
}

TEST(YappPacket, ControlPacketsHaveTheirBytes) {
  struct Case {
    std::string wire;
    std::string expected;
  } cases[] = {
      {yapp_ack(YappKind::RR), bytes({6, 1})}, {yapp_ack(YappKind::RF), bytes({6, 2})},
      {yapp_ack(YappKind::AF), bytes({6, 3})}, {yapp_ack(YappKind::AT), bytes({6, 4})},
      {yapp_ack(YappKind::CA), bytes({6, 5})}, {yapp_ack(YappKind::RT), bytes({6, 6})},
      {yapp_si(), bytes({5, 1})},              {yapp_ef(), bytes({3, 1})},
      {yapp_et(), bytes({4, 1})},
      {yapp_not_ready("full"), bytes({0x15, 4, 'f', 'u', 'l', 'l'})},
      {yapp_cancel("no"), bytes({0x18, 2, 'n', 'o'})},
      {yapp_resume(1234, false), bytes({0x15, 7, 'R', 0, '1', '2', '3', '4', 0})},
      {yapp_resume(5, true), bytes({0x15, 6, 'R', 0, '5', 0, 'C', 0})},
      {yapp_header("a.txt", 300, ""), bytes({1, 10, 'a', '.', 't', 'x', 't', 0, '3', '0', '0', 0})},
      {yapp_data("ab", true), bytes({2, 2, 'a', 'b', ('a' + 'b') & 0xFF})},
  };
  for (const Case& c : cases) EXPECT_EQ(c.wire, c.expected);
  // 256 bytes of data travel as length 0; the checksum is their sum mod 256.
  std::string full(256, '\xFF');
  std::string dt = yapp_data(full, true);
  ASSERT_EQ(dt.size(), 259u);
  EXPECT_EQ(dt[1], '\0');
  EXPECT_EQ(static_cast<uint8_t>(dt[258]), (256 * 0xFF) & 0xFF);
  EXPECT_EQ(yapp_checksum(bytes({0x80, 0x80, 0x01})), 0x01);
}

TEST(YappPacket, HeaderStampIsTheDosDateAndTimeInHex) {
  // 2027-01-03 20:15:42: date (47<<9)|(1<<5)|3, time (20<<11)|(15<<5)|21.
  EXPECT_EQ(yapp_stamp(2027, 1, 3, 20, 15, 42), "5E23A1F5");
  std::string hd = yapp_header("f", 7, "5E23A1F5");
  EXPECT_EQ(hd, bytes({1, 13, 'f', 0, '7', 0, '5', 'E', '2', '3', 'A', '1', 'F', '5', 0}));
}

TEST(YappPacket, AnyChunkingDecodesTheSamePackets) {
  std::string stream = yapp_si() + yapp_ack(YappKind::RR) + yapp_header("dir/x.bin", 257, "5E23A1F5") +
                       yapp_ack(YappKind::RT) + yapp_data(std::string(256, 'x'), false) + yapp_data("y", false) +
                       yapp_ef() + yapp_ack(YappKind::AF) + yapp_et() + yapp_ack(YappKind::AT) +
                       yapp_not_ready("busy") + yapp_resume(100, true) + yapp_cancel("stop") +
                       yapp_ack(YappKind::CA) + bytes({5, 2, 3, '*', '.', '*'}) + bytes({0x10, 2, 'h', 'i'}) +
                       bytes({0x7E}) + bytes({6, 9}) + bytes({3, 2});
  std::vector<YappKind> kinds = {YappKind::SI, YappKind::RR, YappKind::HD, YappKind::RT, YappKind::DT,
                                 YappKind::DT, YappKind::EF, YappKind::AF, YappKind::ET, YappKind::AT,
                                 YappKind::NR, YappKind::RE, YappKind::CN, YappKind::CA, YappKind::RI,
                                 YappKind::TX, YappKind::Other, YappKind::Other, YappKind::Other};
  for (size_t chunk : {1u, 2u, 3u, 7u, 300u, 10000u}) {
    std::vector<YappPacket> got = decode(stream, chunk);
    ASSERT_EQ(got.size(), kinds.size()) << chunk;
    for (size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(got[i].kind, kinds[i]) << i << " chunk " << chunk;
    EXPECT_EQ(got[2].name, "dir/x.bin");
    EXPECT_EQ(got[2].size, 257);
    EXPECT_EQ(got[2].stamp, "5E23A1F5");
    EXPECT_EQ(got[4].data, std::string(256, 'x'));
    EXPECT_EQ(got[5].data, "y");
    EXPECT_EQ(got[10].data, "busy");
    EXPECT_EQ(got[11].size, 100);
    EXPECT_TRUE(got[11].checksum);
    EXPECT_EQ(got[12].data, "stop");
    EXPECT_EQ(got[14].data, "*.*");
    EXPECT_EQ(got[16].byte, 0x7E);
  }
}

TEST(YappPacket, ChecksumModeTakesOneMoreByteAndChecksIt) {
  std::string good = yapp_data("hello", true);
  std::string bad = good;
  bad.back() = static_cast<char>(bad.back() + 1);
  std::vector<YappPacket> got = decode(good + bad + yapp_data(std::string(256, '\x01'), true), 5, true);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(got[0].checksum_ok);
  EXPECT_EQ(got[0].data, "hello");
  EXPECT_FALSE(got[1].checksum_ok);
  EXPECT_TRUE(got[2].checksum_ok);
  EXPECT_EQ(got[2].data.size(), 256u);
}

TEST(YappPacket, HeaderAndResumeFieldsThatDoNotReadAsSizes) {
  std::vector<YappPacket> got = decode(bytes({1, 5, 'n', 0, '1', 'x', 0}) + bytes({1, 1, 'n'}) +
                                           bytes({0x15, 3, 'R', 0, '9'}) + bytes({0x15, 2, 'R', 'X'}),
                                       100);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_FALSE(got[0].size.has_value());
  EXPECT_EQ(got[1].name, "n");
  EXPECT_FALSE(got[1].size.has_value());
  EXPECT_EQ(got[2].kind, YappKind::RE);
  EXPECT_EQ(got[2].size, 9);
  EXPECT_FALSE(got[2].checksum);
  EXPECT_EQ(got[3].kind, YappKind::NR);  // 'R' without its NUL is a reason
  EXPECT_EQ(yapp_size(" 42 "), 42);
  EXPECT_FALSE(yapp_size("-1").has_value());
  EXPECT_FALSE(yapp_size("").has_value());
}

}  // namespace
}  // namespace tnc
