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

// The fields in order; false with a reason for a field that is not XID's.
bool xid_decode(std::string_view info, std::vector<XidField>* fields, std::string* reason);
// The information field for these fields, each value in its length's bytes.
std::string xid_encode(const std::vector<XidField>& fields);
// The value of a parameter, or fallback when the field is absent.
uint32_t xid_value(const std::vector<XidField>& fields, XidParameter id, uint32_t fallback);

}  // namespace tnc
