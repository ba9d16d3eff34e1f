#include "kit/pcap.h"

#include <algorithm>

namespace {
// Little-endian whatever the machine: a reader tells the byte order from the magic.
void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
constexpr uint32_t MAGIC = 0xA1B2C3D4;
constexpr uint32_t SNAPLEN = 65535;
}  // namespace

std::string pcap_file_header(uint32_t linktype) {
  std::string out;
  put32(out, MAGIC);
  put16(out, 2);
  put16(out, 4);
  put32(out, 0);  // GMT
  put32(out, 0);  // accuracy
  put32(out, SNAPLEN);
  put32(out, linktype);
  return out;
}

std::string pcap_record(int64_t unix_us, std::string_view packet) {
  std::string out;
  const uint32_t length = static_cast<uint32_t>(std::min<size_t>(packet.size(), SNAPLEN));
  put32(out, static_cast<uint32_t>(unix_us / 1000000));
  put32(out, static_cast<uint32_t>(unix_us % 1000000));
  put32(out, length);
  put32(out, static_cast<uint32_t>(packet.size()));
  out.append(packet.substr(0, length));
  return out;
}
