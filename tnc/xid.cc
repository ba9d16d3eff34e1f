#include "tnc/xid.h"

#include <algorithm>

namespace tnc {
namespace {
constexpr uint8_t FORMAT_GENERAL = 0x82;
constexpr uint8_t GROUP_PARAMETER_NEGOTIATION = 0x80;
}  // namespace

bool xid_decode(std::string_view info, std::vector<XidField>* fields, std::string* reason) {
  fields->clear();
  if (info.empty()) return true;  // a bare XID asks for ours
  if (info.size() < 4 || static_cast<uint8_t>(info[0]) != FORMAT_GENERAL ||
      static_cast<uint8_t>(info[1]) != GROUP_PARAMETER_NEGOTIATION) {
    *reason = "XID of an unknown format";
    return false;
  }
  size_t group = (static_cast<uint8_t>(info[2]) << 8) | static_cast<uint8_t>(info[3]);
  std::string_view body = info.substr(4);
  if (group > body.size()) {
    *reason = "XID group longer than the frame";
    return false;
  }
  body = body.substr(0, group);
  while (!body.empty()) {
    if (body.size() < 2) {
      *reason = "XID parameter cut short";
      return false;
    }
    XidField f;
    f.id = static_cast<uint8_t>(body[0]);
    f.length = static_cast<uint8_t>(body[1]);
    if (body.size() < 2u + f.length) {
      *reason = "XID parameter cut short";
      return false;
    }
    for (size_t i = 0; i < f.length; ++i) {
      f.value = (f.value << 8) | static_cast<uint8_t>(body[2 + i]);  // longer values keep their low bytes
    }
    fields->push_back(f);
    body.remove_prefix(2u + f.length);
  }
  return true;
}

std::string xid_encode(const std::vector<XidField>& fields) {
  std::string group;
  for (const XidField& f : fields) {
    group += static_cast<char>(f.id);
    group += static_cast<char>(f.length);
    for (int i = f.length - 1; i >= 0; --i) group += static_cast<char>(i < 4 ? (f.value >> (8 * i)) & 0xFF : 0);
  }
  std::string out;
  out += static_cast<char>(FORMAT_GENERAL);
  out += static_cast<char>(GROUP_PARAMETER_NEGOTIATION);
  out += static_cast<char>((group.size() >> 8) & 0xFF);
  out += static_cast<char>(group.size() & 0xFF);
  return out + group;
}

uint32_t xid_value(const std::vector<XidField>& fields, XidParameter id, uint32_t fallback) {
  for (const XidField& f : fields)
    if (f.id == static_cast<uint8_t>(id)) return f.value;
  return fallback;
}

}  // namespace tnc

namespace tnc {

uint32_t xid_bits_of(const std::vector<XidField>& fields, XidParameter id, uint32_t fallback) {
  for (const XidField& f : fields) {
    if (f.id != static_cast<uint8_t>(id)) continue;
    uint32_t bits = 0;
    for (int i = 0; i < f.length && i < 4; ++i) bits |= ((f.value >> (8 * (f.length - 1 - i))) & 0xFF) << (8 * i);
    return bits;
  }
  return fallback;
}

XidField xid_bit_field(XidParameter id, uint32_t bits, uint8_t length) {
  XidField f;
  f.id = static_cast<uint8_t>(id);
  f.length = length;
  for (int i = 0; i < length && i < 4; ++i) f.value = (f.value << 8) | ((bits >> (8 * i)) & 0xFF);
  return f;
}

XidTerms xid_agree(const std::vector<XidField>& theirs, const XidTerms& ours, std::vector<XidField>* answer) {
  using namespace xid_bits;
  // Absent fields take the document's defaults: modulo 8, SREJ, N1 256, k 4.
  uint32_t functions = xid_bits_of(theirs, XidParameter::HdlcOptionalFunctions, SREJ | MODULO_8);
  XidTerms agreed = ours;
  agreed.modulo128 = ours.modulo128 && (functions & MODULO_128) != 0;
  agreed.srej = ours.srej && (functions & SREJ) != 0;
  uint32_t n1 = xid_value(theirs, XidParameter::RxInfoLengthBits, 256 * 8) / 8;
  if (n1 > 0) agreed.n1_bytes = std::min(ours.n1_bytes, n1);
  uint32_t k = xid_value(theirs, XidParameter::RxWindow, agreed.modulo128 ? 32 : 4);
  if (k > 0) agreed.window = std::min(ours.window, k);
  agreed.window = std::min<uint32_t>(agreed.window, agreed.modulo128 ? 127 : 7);
  uint32_t ours_bits = (agreed.srej ? SREJ : REJ) | EXTENDED_ADDRESS | (agreed.modulo128 ? MODULO_128 : MODULO_8) |
                       TEST | FCS_16 | SYNCHRONOUS_TX;
  *answer = {
      xid_bit_field(XidParameter::ClassesOfProcedures, ABM | HALF_DUPLEX, 2),
      xid_bit_field(XidParameter::HdlcOptionalFunctions, ours_bits, 3),
      {static_cast<uint8_t>(XidParameter::RxInfoLengthBits), agreed.n1_bytes * 8, 2},
      {static_cast<uint8_t>(XidParameter::RxWindow), agreed.window, 1},
      {static_cast<uint8_t>(XidParameter::AckTimerMs), std::min<uint32_t>(ours.t1_ms, 0xFFFF), 2},
      {static_cast<uint8_t>(XidParameter::Retries), std::min<uint32_t>(ours.retries, 0xFF), 1},
  };
  return agreed;
}

}  // namespace tnc
