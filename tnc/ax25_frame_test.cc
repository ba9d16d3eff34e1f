#include "tnc/ax25_frame.h"

#include <gtest/gtest.h>

namespace tnc {
namespace {

Ax25Address addr(std::string_view text, bool flag = false) {
  Ax25Address a;
  std::string reason;
  EXPECT_TRUE(ax25_parse_address(text, &a, &reason)) << text;
  a.flag = flag;
  return a;
}

Ax25Frame frame(Ax25Type type, bool modulo128 = false) {
  Ax25Frame f;
  f.destination = addr("N0BBB-3");
  f.source = addr("N0AAA");
  f.set_command(true);
  f.type = type;
  f.modulo128 = modulo128;
  return f;
}

TEST(Ax25Frame, AddressBytesAreShiftedWithSsidAndBits) {
  Ax25Frame f = frame(Ax25Type::UI);
  f.digipeaters = {addr("WIDE1-1", true)};
  f.info = "hi";
  std::string wire = ax25_encode(f);
  std::string expect;
  for (char c : std::string("N0BBB ")) expect += char(c << 1);
  expect += char(0xE0 | (3 << 1));  // C bit, reserved bits, SSID 3
  for (char c : std::string("N0AAA ")) expect += char(c << 1);
  expect += char(0x60);
  for (char c : std::string("WIDE1 ")) expect += char(c << 1);
  expect += char(0xE0 | (1 << 1) | 1);  // H bit, SSID 1, last address
  expect += "\x03\xF0hi";
  EXPECT_EQ(wire, expect);
}

TEST(Ax25Frame, SsidsUpToFifteenTakeFourBits) {
  for (int ssid = 0; ssid <= 15; ++ssid) {
    Ax25Frame f = frame(Ax25Type::UI);
    f.destination = addr("N0BBB-" + std::to_string(ssid), true);
    f.source = addr("N0AAA-" + std::to_string(15 - ssid));
    std::string wire = ax25_encode(f);
    EXPECT_EQ(static_cast<uint8_t>(wire[6]), 0xE0 | (ssid << 1)) << ssid;
    Ax25Frame back;
    std::string reason;
    ASSERT_TRUE(ax25_decode(wire, false, &back, &reason)) << reason;
    EXPECT_EQ(back.destination.text(), ssid ? "N0BBB-" + std::to_string(ssid) : "N0BBB");
    EXPECT_EQ(back.source.ssid, 15 - ssid);
  }
}

TEST(Ax25Frame, ControlFieldsOfEveryTypeInBothModuli) {
  struct Case {
    Ax25Type type;
    bool m128;
    int nr, ns;
    bool pf;
    std::string control;
  } cases[] = {
      {Ax25Type::I, false, 5, 2, true, "\xB4"},      {Ax25Type::I, true, 100, 77, false, "\x9A\xC8"},
      {Ax25Type::RR, false, 3, 0, true, "\x71"},     {Ax25Type::RNR, false, 0, 0, false, "\x05"},
      {Ax25Type::REJ, false, 7, 0, false, "\xE9"},   {Ax25Type::SREJ, false, 1, 0, true, "\x3D"},
      {Ax25Type::RR, true, 127, 0, true, "\x01\xFF"}, {Ax25Type::REJ, true, 64, 0, false, std::string("\x09\x80", 2)},
      {Ax25Type::SABM, false, 0, 0, true, "\x3F"},   {Ax25Type::SABME, false, 0, 0, true, "\x7F"},
      {Ax25Type::DISC, false, 0, 0, true, "\x53"},   {Ax25Type::DM, false, 0, 0, true, "\x1F"},
      {Ax25Type::UA, false, 0, 0, false, "\x63"},    {Ax25Type::FRMR, false, 0, 0, false, "\x87"},
      {Ax25Type::UI, false, 0, 0, false, "\x03"},    {Ax25Type::XID, false, 0, 0, true, "\xBF"},
      {Ax25Type::TEST, false, 0, 0, true, "\xF3"},
  };
  for (const Case& c : cases) {
    Ax25Frame f = frame(c.type, c.m128);
    f.nr = c.nr;
    f.ns = c.ns;
    f.poll_final = c.pf;
    if (f.may_have_info()) f.info = "x";
    std::string wire = ax25_encode(f);
    EXPECT_EQ(wire.substr(14, c.control.size()), c.control) << ax25_type_name(c.type);
    Ax25Frame back;
    std::string reason;
    bool m128_read = c.m128 && (c.type == Ax25Type::I || c.control.size() == 2);
    ASSERT_TRUE(ax25_decode(wire, m128_read, &back, &reason)) << reason;
    EXPECT_EQ(back.type, c.type);
    EXPECT_EQ(back.poll_final, c.pf);
    if (c.type == Ax25Type::I || c.control.size() == 2 || c.type == Ax25Type::RR || c.type == Ax25Type::REJ) {
      EXPECT_EQ(back.nr, c.nr) << ax25_type_name(c.type);
    }
    if (c.type == Ax25Type::I) {
      EXPECT_EQ(back.ns, c.ns);
    }
    EXPECT_EQ(back.info, f.info);
    EXPECT_TRUE(back.is_command());
    EXPECT_EQ(back.destination.text(), "N0BBB-3");
  }
}

TEST(Ax25Frame, EightDigipeatersRoundTripWithTheirHBits) {
  Ax25Frame f = frame(Ax25Type::I);
  for (int i = 0; i < 8; ++i) f.digipeaters.push_back(addr("DIGI" + std::to_string(i), i < 3));
  f.info = "payload";
  f.pid = 0xCF;
  Ax25Frame back;
  std::string reason;
  ASSERT_TRUE(ax25_decode(ax25_encode(f), false, &back, &reason)) << reason;
  ASSERT_EQ(back.digipeaters.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(back.digipeaters[i].call, "DIGI" + std::to_string(i));
    EXPECT_EQ(back.digipeaters[i].flag, i < 3);
  }
  EXPECT_EQ(back.pid, 0xCF);
  EXPECT_EQ(back.info, "payload");
}

TEST(Ax25Frame, MalformedFramesAreRejectedWithAReason) {
  Ax25Frame good = frame(Ax25Type::UI);
  good.info = "x";
  std::string wire = ax25_encode(good);
  Ax25Frame nine = frame(Ax25Type::UI);
  for (int i = 0; i < 9; ++i) nine.digipeaters.push_back(addr("D" + std::to_string(i)));
  std::string lower = wire;
  lower[0] = char('n' << 1);
  std::string gap = wire;
  gap[1] = char(' ' << 1);  // "N BBB": a blank inside the call
  std::string early = wire;
  early[3] |= 1;  // extension bit inside the call bytes
  std::string unended = wire.substr(0, 14);
  unended[13] &= ~1;
  std::string sabm_info = ax25_encode(frame(Ax25Type::SABM)) + "junk";
  std::string no_source = wire.substr(0, 7) + wire.substr(14);
  no_source[6] |= 1;  // the destination ends the address field
  std::string bad_u = wire;
  bad_u[14] = char(0x27);  // no such U frame
  struct Case {
    std::string name, bytes, reason;
  } cases[] = {
      {"short", wire.substr(0, 10), "frame too short for its addresses"},
      {"lower case", lower, "bad call sign in address"},
      {"blank inside", gap, "bad call sign in address"},
      {"early end", early, "address ends early"},
      {"no end", unended + std::string(7, char(0x82)), "address field not ended"},
      {"nine digis", ax25_encode(nine), "more than eight digipeaters"},
      {"no control", wire.substr(0, 14), "no control field"},
      {"no pid", wire.substr(0, 15), "no PID"},
      {"sabm info", sabm_info, "information field in a frame that has none"},
      {"unknown U", bad_u, "unknown control field"},
      {"no source", no_source, "no source address"},
  };
  for (const Case& c : cases) {
    Ax25Frame f;
    std::string reason;
    EXPECT_FALSE(ax25_decode(c.bytes, false, &f, &reason)) << c.name;
    EXPECT_EQ(reason, c.reason) << c.name;
  }
}

TEST(Ax25Frame, CallSignTextIsParsedAndChecked) {
  Ax25Address a;
  std::string reason;
  EXPECT_TRUE(ax25_parse_address("k1abc-15", &a, &reason));
  EXPECT_EQ(a.text(), "K1ABC-15");
  EXPECT_TRUE(ax25_parse_address("W1AW-0", &a, &reason));
  EXPECT_EQ(a.text(), "W1AW");
  for (std::string_view bad : {"", "TOOLONGX", "K1ABC-16", "K1ABC-", "K1-A", "K/1"})
    EXPECT_FALSE(ax25_parse_address(bad, &a, &reason)) << bad;
}

}  // namespace
}  // namespace tnc
