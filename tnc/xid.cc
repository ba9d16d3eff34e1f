#include "tnc/xid.h"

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
