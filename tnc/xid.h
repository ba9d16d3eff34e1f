// The XID information field by which two v2.2 stations agree on a link's
// parameters: format 0x82, group 0x80, then parameter/length/value triples.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tnc {

// Parameter identifiers this stack reads or writes.
enum class XidParameter : uint8_t {
  ClassesOfProcedures = 2,
  HdlcOptionalFunctions = 3,
  RxInfoLengthBits = 6,  // N1, the largest information field the sender takes, in bits
  RxWindow = 8,          // k, the I frames the sender takes outstanding
  AckTimerMs = 9,        // T1
  Retries = 10,          // N2
};

struct XidField {
  uint8_t id = 0;
  uint32_t value = 0;
  uint8_t length = 0;  // bytes the value takes on the air
};

// The two bit-field parameters go on the air lowest byte first, the numbers
// highest byte first; these are the bits as the document numbers them.
namespace xid_bits {
constexpr uint32_t ABM = 1u << 0;  // classes of procedures
constexpr uint32_t HALF_DUPLEX = 1u << 5;
constexpr uint32_t FULL_DUPLEX = 1u << 6;
constexpr uint32_t REJ = 1u << 1;  // HDLC optional functions
constexpr uint32_t SREJ = 1u << 2;
constexpr uint32_t EXTENDED_ADDRESS = 1u << 7;
constexpr uint32_t MODULO_8 = 1u << 10;
constexpr uint32_t MODULO_128 = 1u << 11;
constexpr uint32_t TEST = 1u << 13;
constexpr uint32_t FCS_16 = 1u << 15;
constexpr uint32_t SYNCHRONOUS_TX = 1u << 17;
constexpr uint32_t MULTI_SREJ = 1u << 21;
}  // namespace xid_bits

// The fields in order; false with a reason for a field that is not XID's.
bool xid_decode(std::string_view info, std::vector<XidField>* fields, std::string* reason);
// The information field for these fields, each value in its length's bytes.
std::string xid_encode(const std::vector<XidField>& fields);
// The value of a parameter, or fallback when the field is absent.
uint32_t xid_value(const std::vector<XidField>& fields, XidParameter id, uint32_t fallback);
// A bit-field parameter's bits (see xid_bits), or fallback when absent.
uint32_t xid_bits_of(const std::vector<XidField>& fields, XidParameter id, uint32_t fallback);
// A bit-field parameter of length bytes carrying these bits.
XidField xid_bit_field(XidParameter id, uint32_t bits, uint8_t length);

// What a link takes and does, offered or agreed.
struct XidTerms {
  bool modulo128 = false;
  bool srej = false;           // selective reject (we never offer it)
  uint32_t n1_bytes = 256;     // the largest I field
  uint32_t window = 7;         // k
  uint32_t t1_ms = 3000;
  uint32_t retries = 10;
};

// The caller's XID command against our terms: what the link uses from now on
// (the lower window and N1, modulo 128 and SREJ only where both have them),
// and the fields of our answer, which claims only what we do.
XidTerms xid_agree(const std::vector<XidField>& theirs, const XidTerms& ours, std::vector<XidField>* answer);

}  // namespace tnc
