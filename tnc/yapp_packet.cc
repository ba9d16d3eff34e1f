#include "tnc/yapp_packet.h"

#include <cstdio>

namespace tnc {
namespace {

std::string two(uint8_t a, uint8_t b) {
  std::string out;
  out += static_cast<char>(a);
  out += static_cast<char>(b);
  return out;
}

// A control byte and a length byte before text of at most 255 bytes.
std::string counted(uint8_t type, std::string_view text) {
  if (text.size() > 255) text = text.substr(0, 255);
  std::string out;
  out += static_cast<char>(type);
  out += static_cast<char>(text.size());
  out += text;
  return out;
}

// The part of text before the next NUL, and text moved past that NUL.
std::string_view field(std::string_view& text) {
  size_t nul = text.find('\0');
  std::string_view out = text.substr(0, nul);
  text = nul == std::string_view::npos ? std::string_view() : text.substr(nul + 1);
  return out;
}

uint8_t at(const std::string& s, size_t i) { return static_cast<uint8_t>(s[i]); }

}  // namespace

std::string yapp_ack(YappKind kind) {
  switch (kind) {
    case YappKind::RR: return two(YAPP_ACK, 1);
    case YappKind::RF: return two(YAPP_ACK, 2);
    case YappKind::AF: return two(YAPP_ACK, 3);
    case YappKind::AT: return two(YAPP_ACK, 4);
    case YappKind::CA: return two(YAPP_ACK, 5);
    case YappKind::RT: return two(YAPP_ACK, YAPP_ACK);
    default: return {};
  }
}

std::string yapp_si() { return two(YAPP_ENQ, 1); }
std::string yapp_ef() { return two(YAPP_ETX, 1); }
std::string yapp_et() { return two(YAPP_EOT, 1); }

std::string yapp_header(std::string_view name, int64_t size, std::string_view stamp) {
  std::string body(name);
  body += '\0';
  body += std::to_string(size);
  body += '\0';
  if (!stamp.empty()) {
    body += stamp;
    body += '\0';
  }
  // A name too long for the length byte loses its start, so the size stays.
  if (body.size() > 255) body.erase(0, body.size() - 255);
  return counted(YAPP_SOH, body);
}

std::string yapp_data(std::string_view data, bool checksum) {
  std::string out;
  out += static_cast<char>(YAPP_STX);
  out += static_cast<char>(data.size() & 0xFF);  // 256 travels as 0
  out += data;
  if (checksum) out += static_cast<char>(yapp_checksum(data));
  return out;
}

std::string yapp_not_ready(std::string_view reason) { return counted(YAPP_NAK, reason); }

std::string yapp_resume(int64_t size, bool checksum) {
  std::string body = "R";
  body += '\0';
  body += std::to_string(size);
  body += '\0';
  if (checksum) {
    body += 'C';
    body += '\0';
  }
  return counted(YAPP_NAK, body);
}

std::string yapp_cancel(std::string_view reason) { return counted(YAPP_CAN, reason); }

uint8_t yapp_checksum(std::string_view data) {
  unsigned sum = 0;
  for (char c : data) sum += static_cast<uint8_t>(c);
  return static_cast<uint8_t>(sum & 0xFF);
}

std::string yapp_stamp(int year, int month, int day, int hour, int minute, int second) {
  int y = year < 1980 ? 0 : year - 1980;
  if (y > 127) y = 127;
  unsigned date = static_cast<unsigned>((y << 9) | ((month & 0x0F) << 5) | (day & 0x1F));
  unsigned time = static_cast<unsigned>(((hour & 0x1F) << 11) | ((minute & 0x3F) << 5) | ((second / 2) & 0x1F));
  char text[9];
  std::snprintf(text, sizeof text, "%04X%04X", date & 0xFFFF, time & 0xFFFF);
  return text;
}

std::optional<int64_t> yapp_size(std::string_view text) {
  // Some senders pad the number; blanks around it are taken.
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty() || text.size() > 15) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string_view yapp_kind_name(YappKind kind) {
  switch (kind) {
    case YappKind::RR: return "RR";
    case YappKind::RF: return "RF";
    case YappKind::AF: return "AF";
    case YappKind::AT: return "AT";
    case YappKind::CA: return "CA";
    case YappKind::RT: return "RT";
    case YappKind::SI: return "SI";
    case YappKind::RI: return "RI";
    case YappKind::HD: return "HD";
    case YappKind::DT: return "DT";
    case YappKind::EF: return "EF";
    case YappKind::ET: return "ET";
    case YappKind::NR: return "NR";
    case YappKind::RE: return "RE";
    case YappKind::CN: return "CN";
    case YappKind::TX: return "TX";
    case YappKind::Other: return "??";
  }
  return "??";
}

bool YappDecoder::take(YappPacket* packet) {
  // Packets are cut from the buffer one at a time, so that a change to
  // YAPP-C made after one packet applies to the next.
  if (buffer_.empty()) return false;
  uint8_t type = at(buffer_, 0);
  size_t need = 1;
  switch (type) {
    case YAPP_ACK:
    case YAPP_ETX:
    case YAPP_EOT:
      need = 2;
      break;
    case YAPP_ENQ:
      need = 2;
      if (buffer_.size() >= 2 && at(buffer_, 1) == 2) need = buffer_.size() >= 3 ? 3 + at(buffer_, 2) : 3;
      break;
    case YAPP_SOH:
    case YAPP_NAK:
    case YAPP_CAN:
    case YAPP_DLE:
      need = buffer_.size() >= 2 ? 2 + at(buffer_, 1) : 2;
      break;
    case YAPP_STX:
      if (buffer_.size() < 2) {
        need = 2;
      } else {
        size_t len = at(buffer_, 1) == 0 ? YAPP_MAX_DATA : at(buffer_, 1);
        need = 2 + len + (checksum_ ? 1 : 0);
      }
      break;
    default:
      break;
  }
  if (buffer_.size() < need) return false;
  std::string bytes = buffer_.substr(0, need);
  buffer_.erase(0, need);

  YappPacket p;
  p.byte = type;
  uint8_t second = bytes.size() > 1 ? at(bytes, 1) : 0;
  switch (type) {
    case YAPP_ACK: {
      static constexpr YappKind acks[] = {YappKind::RR, YappKind::RF, YappKind::AF, YappKind::AT, YappKind::CA, YappKind::RT};
      if (second >= 1 && second <= 6) p.kind = acks[second - 1];
      break;
    }
    case YAPP_ENQ:
      if (second == 1) p.kind = YappKind::SI;
      if (second == 2) {
        p.kind = YappKind::RI;
        p.data = bytes.substr(3);
      }
      break;
    case YAPP_ETX:
      if (second == 1) p.kind = YappKind::EF;
      break;
    case YAPP_EOT:
      if (second == 1) p.kind = YappKind::ET;
      break;
    case YAPP_SOH: {
      p.kind = YappKind::HD;
      std::string_view body = std::string_view(bytes).substr(2);
      p.name = std::string(field(body));
      p.size = yapp_size(field(body));
      p.stamp = std::string(field(body));
      break;
    }
    case YAPP_STX: {
      p.kind = YappKind::DT;
      size_t len = second == 0 ? YAPP_MAX_DATA : second;
      p.data = bytes.substr(2, len);
      if (checksum_) p.checksum_ok = yapp_checksum(p.data) == at(bytes, 2 + len);
      break;
    }
    case YAPP_NAK: {
      std::string_view body = std::string_view(bytes).substr(2);
      if (body.size() >= 2 && body[0] == 'R' && body[1] == '\0') {
        p.kind = YappKind::RE;
        body.remove_prefix(2);
        p.size = yapp_size(field(body));
        p.checksum = field(body) == "C";
      } else {
        p.kind = YappKind::NR;
        p.data = std::string(body);
      }
      break;
    }
    case YAPP_CAN:
      p.kind = YappKind::CN;
      p.data = bytes.substr(2);
      break;
    case YAPP_DLE:
      p.kind = YappKind::TX;
      p.data = bytes.substr(2);
      break;
    default:
      break;
  }
  *packet = std::move(p);
  return true;
}

}  // namespace tnc
