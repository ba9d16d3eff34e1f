#include "tnc/xid.h"

#include <gtest/gtest.h>

namespace tnc {
namespace {

using namespace xid_bits;

// The example XID of the v2.2 document (its classes bytes as the errata have
// them): half duplex, REJ and SREJ, modulo 128, N1 256 bytes, k 7, T1 3 s, N2 10.
const std::string EXAMPLE("\x82\x80\x00\x17"
                          "\x02\x02\x21\x00"
                          "\x03\x03\x86\xA8\x02"
                          "\x06\x02\x08\x00"
                          "\x08\x01\x07"
                          "\x09\x02\x0B\xB8"
                          "\x0A\x01\x0A",
                          27);

TEST(Xid, TheDocumentsExampleReadsAsItSays) {
  std::vector<XidField> fields;
  std::string reason;
  ASSERT_TRUE(xid_decode(EXAMPLE, &fields, &reason)) << reason;
  ASSERT_EQ(fields.size(), 6u);
  // The bit fields go lowest byte first, the numbers highest byte first.
  EXPECT_EQ(xid_bits_of(fields, XidParameter::ClassesOfProcedures, 0), ABM | HALF_DUPLEX);
  EXPECT_EQ(xid_bits_of(fields, XidParameter::HdlcOptionalFunctions, 0),
            REJ | SREJ | EXTENDED_ADDRESS | MODULO_128 | TEST | FCS_16 | SYNCHRONOUS_TX);
  EXPECT_EQ(xid_value(fields, XidParameter::RxInfoLengthBits, 0), 2048u);
  EXPECT_EQ(xid_value(fields, XidParameter::RxWindow, 0), 7u);
  EXPECT_EQ(xid_value(fields, XidParameter::AckTimerMs, 0), 3000u);
  EXPECT_EQ(xid_value(fields, XidParameter::Retries, 0), 10u);
  EXPECT_EQ(xid_encode(fields), EXAMPLE);
  EXPECT_EQ(xid_encode({xid_bit_field(XidParameter::HdlcOptionalFunctions,
                                      REJ | SREJ | EXTENDED_ADDRESS | MODULO_128 | TEST | FCS_16 | SYNCHRONOUS_TX, 3)}),
            std::string("\x82\x80\x00\x05\x03\x03\x86\xA8\x02", 9));
}

TEST(Xid, AgreementTakesTheLowerAndClaimsOnlyWhatWeDo) {
  struct Case {
    std::string name;
    std::vector<XidField> theirs;
    bool our_m128;
    uint32_t our_window;
    bool m128;
    uint32_t window, n1;
  };
  std::vector<XidField> example;
  std::string reason;
  ASSERT_TRUE(xid_decode(EXAMPLE, &example, &reason));
  std::vector<Case> cases = {
      {"the example against k 4", example, true, 4, true, 4, 256},
      {"the example against k 32", example, true, 32, true, 7, 256},
      {"modulo 128 only where both have it", example, false, 4, false, 4, 256},
      {"a smaller N1", {{6, 128 * 8, 2}, xid_bit_field(XidParameter::HdlcOptionalFunctions, MODULO_8 | REJ, 3)}, true, 7,
       false, 4, 128},
      {"nothing said: the defaults", {}, true, 7, false, 4, 256},
  };
  for (const Case& c : cases) {
    XidTerms ours;
    ours.modulo128 = c.our_m128;
    ours.window = c.our_window;
    ours.t1_ms = 4000;
    ours.retries = 5;
    std::vector<XidField> answer;
    XidTerms agreed = xid_agree(c.theirs, ours, &answer);
    EXPECT_EQ(agreed.modulo128, c.m128) << c.name;
    EXPECT_EQ(agreed.window, c.window) << c.name;
    EXPECT_EQ(agreed.n1_bytes, c.n1) << c.name;
    EXPECT_FALSE(agreed.srej) << c.name;
    uint32_t functions = xid_bits_of(answer, XidParameter::HdlcOptionalFunctions, 0);
    EXPECT_EQ(functions & (REJ | SREJ | MULTI_SREJ), REJ) << c.name << ": REJ, and no SREJ we would not send";
    EXPECT_EQ((functions & MODULO_128) != 0, c.m128) << c.name;
    EXPECT_EQ((functions & MODULO_8) != 0, !c.m128) << c.name;
    EXPECT_EQ(xid_bits_of(answer, XidParameter::ClassesOfProcedures, 0), ABM | HALF_DUPLEX) << c.name;
    EXPECT_EQ(xid_value(answer, XidParameter::RxWindow, 0), c.window) << c.name;
    EXPECT_EQ(xid_value(answer, XidParameter::RxInfoLengthBits, 0), c.n1 * 8) << c.name;
    EXPECT_EQ(xid_value(answer, XidParameter::AckTimerMs, 0), 4000u) << c.name << ": ours";
    EXPECT_EQ(xid_value(answer, XidParameter::Retries, 0), 5u) << c.name << ": ours";
  }
}

TEST(Xid, MalformedFieldsAreRefusedWithAReason) {
  struct Case {
    std::string name, info, reason;
  } cases[] = {
      {"wrong format", std::string("\x81\x80\x00\x00", 4), "XID of an unknown format"},
      {"group too long", std::string("\x82\x80\x00\x09\x06\x02\x08", 7), "XID group longer than the frame"},
      {"value cut short", std::string("\x82\x80\x00\x03\x06\x02\x08", 7), "XID parameter cut short"},
  };
  for (const Case& c : cases) {
    std::vector<XidField> fields;
    std::string reason;
    EXPECT_FALSE(xid_decode(c.info, &fields, &reason)) << c.name;
    EXPECT_EQ(reason, c.reason) << c.name;
  }
  std::vector<XidField> fields;
  std::string reason;
  EXPECT_TRUE(xid_decode("", &fields, &reason)) << "a bare XID asks for ours";
  EXPECT_TRUE(fields.empty());
}

}  // namespace
}  // namespace tnc
