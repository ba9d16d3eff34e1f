#include "tnc/ax25_frame.h"

#include <cctype>

namespace tnc {
namespace {

constexpr size_t ADDRESS_BYTES = 7;
constexpr uint8_t SSID_RESERVED = 0x60;  // the two reserved bits, sent as ones
constexpr uint8_t ADDRESS_LAST = 0x01;
constexpr uint8_t ADDRESS_FLAG = 0x80;

// U frame control bytes with the P/F bit clear.
struct UnnumberedCode {
  Ax25Type type;
  uint8_t code;
};
constexpr UnnumberedCode UNNUMBERED[] = {
    {Ax25Type::SABME, 0x6F}, {Ax25Type::SABM, 0x2F}, {Ax25Type::DISC, 0x43}, {Ax25Type::DM, 0x0F},
    {Ax25Type::UA, 0x63},    {Ax25Type::FRMR, 0x87}, {Ax25Type::UI, 0x03},   {Ax25Type::XID, 0xAF},
    {Ax25Type::TEST, 0xE3},
};
constexpr Ax25Type SUPERVISORY[] = {Ax25Type::RR, Ax25Type::RNR, Ax25Type::REJ, Ax25Type::SREJ};

bool is_supervisory(Ax25Type type) {
  return type == Ax25Type::RR || type == Ax25Type::RNR || type == Ax25Type::REJ || type == Ax25Type::SREJ;
}

void put_address(std::string* out, const Ax25Address& a, bool last) {
  for (size_t i = 0; i < 6; ++i) {
    char c = i < a.call.size() ? a.call[i] : ' ';
    *out += static_cast<char>(static_cast<uint8_t>(c) << 1);
  }
  uint8_t ssid = static_cast<uint8_t>(SSID_RESERVED | ((a.ssid & 0x0F) << 1));
  if (a.flag) ssid |= ADDRESS_FLAG;
  if (last) ssid |= ADDRESS_LAST;
  *out += static_cast<char>(ssid);
}

bool get_address(std::string_view bytes, Ax25Address* a, std::string* reason) {
  std::string call;
  bool padding = false;
  for (size_t i = 0; i < 6; ++i) {
    uint8_t b = static_cast<uint8_t>(bytes[i]);
    if (b & 0x01) {
      *reason = "address ends early";
      return false;
    }
    char c = static_cast<char>(b >> 1);
    if (c == ' ') {
      padding = true;
      continue;
    }
    if (padding || !(std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)))) {
      *reason = "bad call sign in address";
      return false;
    }
    call += c;
  }
  if (call.empty()) {
    *reason = "empty call sign in address";
    return false;
  }
  uint8_t ssid = static_cast<uint8_t>(bytes[6]);
  a->call = std::move(call);
  a->ssid = (ssid >> 1) & 0x0F;
  a->flag = (ssid & ADDRESS_FLAG) != 0;
  return true;
}

}  // namespace

std::string Ax25Address::text() const {
  return ssid == 0 ? call : call + "-" + std::to_string(ssid);
}

bool ax25_parse_address(std::string_view text, Ax25Address* address, std::string* reason) {
  std::string call;
  size_t dash = text.find('-');
  std::string_view base = text.substr(0, dash);
  if (base.empty() || base.size() > 6) {
    *reason = "a call sign has one to six letters and digits";
    return false;
  }
  for (char c : base) {
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      *reason = "a call sign has one to six letters and digits";
      return false;
    }
    call += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  int ssid = 0;
  if (dash != std::string_view::npos) {
    std::string_view digits = text.substr(dash + 1);
    if (digits.empty() || digits.size() > 2) {
      *reason = "the SSID is 0 to 15";
      return false;
    }
    for (char c : digits) {
      if (!std::isdigit(static_cast<unsigned char>(c))) {
        *reason = "the SSID is 0 to 15";
        return false;
      }
      ssid = ssid * 10 + (c - '0');
    }
    if (ssid > 15) {
      *reason = "the SSID is 0 to 15";
      return false;
    }
  }
  address->call = std::move(call);
  address->ssid = ssid;
  address->flag = false;
  return true;
}

std::string_view ax25_type_name(Ax25Type type) {
  switch (type) {
    case Ax25Type::I: return "I";
    case Ax25Type::RR: return "RR";
    case Ax25Type::RNR: return "RNR";
    case Ax25Type::REJ: return "REJ";
    case Ax25Type::SREJ: return "SREJ";
    case Ax25Type::SABM: return "SABM";
    case Ax25Type::SABME: return "SABME";
    case Ax25Type::DISC: return "DISC";
    case Ax25Type::DM: return "DM";
    case Ax25Type::UA: return "UA";
    case Ax25Type::FRMR: return "FRMR";
    case Ax25Type::UI: return "UI";
    case Ax25Type::XID: return "XID";
    case Ax25Type::TEST: return "TEST";
  }
  return "?";
}

bool Ax25Frame::may_have_info() const {
  return type == Ax25Type::I || type == Ax25Type::UI || type == Ax25Type::XID || type == Ax25Type::TEST ||
         type == Ax25Type::FRMR;
}

std::string ax25_encode(const Ax25Frame& f) {
  std::string out;
  out.reserve(ADDRESS_BYTES * (2 + f.digipeaters.size()) + 3 + f.info.size());
  put_address(&out, f.destination, false);
  put_address(&out, f.source, f.digipeaters.empty());
  for (size_t i = 0; i < f.digipeaters.size(); ++i) put_address(&out, f.digipeaters[i], i + 1 == f.digipeaters.size());
  uint8_t pf = f.poll_final ? 1 : 0;
  if (f.type == Ax25Type::I) {
    if (f.modulo128) {
      out += static_cast<char>((f.ns & 0x7F) << 1);
      out += static_cast<char>(((f.nr & 0x7F) << 1) | pf);
    } else {
      out += static_cast<char>(((f.nr & 7) << 5) | (pf << 4) | ((f.ns & 7) << 1));
    }
  } else if (is_supervisory(f.type)) {
    uint8_t s = 0;
    while (SUPERVISORY[s] != f.type) ++s;
    if (f.modulo128) {
      out += static_cast<char>((s << 2) | 0x01);
      out += static_cast<char>(((f.nr & 0x7F) << 1) | pf);
    } else {
      out += static_cast<char>(((f.nr & 7) << 5) | (pf << 4) | (s << 2) | 0x01);
    }
  } else {
    for (const UnnumberedCode& u : UNNUMBERED)
      if (u.type == f.type) out += static_cast<char>(u.code | (pf << 4));
  }
  if (f.has_pid()) out += static_cast<char>(f.pid);
  if (f.may_have_info()) out += f.info;
  return out;
}

bool ax25_decode_addresses(std::string_view bytes, Ax25Frame* f, size_t* length, std::string* reason) {
  f->digipeaters.clear();
  size_t at = 0;
  for (int index = 0;; ++index) {
    if (bytes.size() < at + ADDRESS_BYTES) {
      *reason = index < 2 ? "frame too short for its addresses" : "address field not ended";
      return false;
    }
    if (index >= 2 + AX25_MAX_DIGIPEATERS) {
      *reason = "more than eight digipeaters";
      return false;
    }
    Ax25Address a;
    if (!get_address(bytes.substr(at, ADDRESS_BYTES), &a, reason)) return false;
    bool last = (static_cast<uint8_t>(bytes[at + 6]) & ADDRESS_LAST) != 0;
    at += ADDRESS_BYTES;
    if (index == 0) f->destination = a;
    else if (index == 1) f->source = a;
    else f->digipeaters.push_back(a);
    if (last) {
      if (index == 0) {
        *reason = "no source address";
        return false;
      }
      break;
    }
  }
  *length = at;
  return true;
}

bool ax25_decode(std::string_view bytes, bool modulo128, Ax25Frame* f, std::string* reason) {
  size_t at = 0;
  if (!ax25_decode_addresses(bytes, f, &at, reason)) return false;
  if (at >= bytes.size()) {
    *reason = "no control field";
    return false;
  }
  uint8_t c = static_cast<uint8_t>(bytes[at++]);
  f->modulo128 = false;
  f->nr = f->ns = 0;
  f->pid = AX25_PID_NO_LAYER3;
  if ((c & 0x01) == 0 || (c & 0x03) == 0x01) {
    bool information = (c & 0x01) == 0;
    if (modulo128) {
      if (at >= bytes.size()) {
        *reason = "control field cut short";
        return false;
      }
      uint8_t c2 = static_cast<uint8_t>(bytes[at++]);
      f->modulo128 = true;
      f->nr = c2 >> 1;
      f->poll_final = (c2 & 0x01) != 0;
      if (information) f->ns = c >> 1;
      else if (c & 0xF0) {
        *reason = "unknown control field";
        return false;
      }
    } else {
      f->nr = c >> 5;
      f->poll_final = (c & 0x10) != 0;
      if (information) f->ns = (c >> 1) & 7;
    }
    f->type = information ? Ax25Type::I : SUPERVISORY[(c >> 2) & 3];
  } else {
    uint8_t code = c & static_cast<uint8_t>(~0x10);
    bool known = false;
    for (const UnnumberedCode& u : UNNUMBERED) {
      if (u.code == code) {
        f->type = u.type;
        known = true;
      }
    }
    if (!known) {
      *reason = "unknown control field";
      return false;
    }
    f->poll_final = (c & 0x10) != 0;
  }
  if (f->has_pid()) {
    if (at >= bytes.size()) {
      *reason = "no PID";
      return false;
    }
    f->pid = static_cast<uint8_t>(bytes[at++]);
  }
  if (!f->may_have_info() && at < bytes.size()) {
    *reason = "information field in a frame that has none";
    return false;
  }
  f->info.assign(bytes.substr(at));
  return true;
}

}  // namespace tnc
