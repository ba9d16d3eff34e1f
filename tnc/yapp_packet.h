// YAPP's packets: a control byte, then a fixed byte or a length and that many
// bytes. They travel as a byte stream over the connected link, so a packet may
// arrive cut over several I frames or several in one; the decoder is a
// byte-at-a-time machine for that reason.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tnc {

constexpr uint8_t YAPP_SOH = 0x01;
constexpr uint8_t YAPP_STX = 0x02;
constexpr uint8_t YAPP_ETX = 0x03;
constexpr uint8_t YAPP_EOT = 0x04;
constexpr uint8_t YAPP_ENQ = 0x05;
constexpr uint8_t YAPP_ACK = 0x06;
constexpr uint8_t YAPP_DLE = 0x10;
constexpr uint8_t YAPP_NAK = 0x15;
constexpr uint8_t YAPP_CAN = 0x18;

// The most data one DT packet carries (its length byte 0 stands for it).
constexpr size_t YAPP_MAX_DATA = 256;

enum class YappKind {
  RR,  // ACK 01: ready to receive the header
  RF,  // ACK 02: ready to receive the file
  AF,  // ACK 03: end of file acknowledged
  AT,  // ACK 04: end of transfer acknowledged
  CA,  // ACK 05: cancel acknowledged
  RT,  // ACK ACK: ready for the file, with a checksum on every data packet
  SI,  // ENQ 01: wants to send
  RI,  // ENQ 02 len pattern: asks a server for files
  HD,  // SOH len name NUL size NUL [date time NUL]
  DT,  // STX len data [checksum]
  EF,  // ETX 01
  ET,  // EOT 01
  NR,  // NAK len reason: not ready
  RE,  // NAK len 'R' NUL size NUL [C NUL]: resume from size
  CN,  // CAN len reason
  TX,  // DLE len text: text from a server
  Other,  // anything else: a control byte or code no table has
};

struct YappPacket {
  YappKind kind = YappKind::Other;
  std::string data;    // DT's data; NR, CN, TX's text; RI's pattern
  bool checksum_ok = true;  // DT under YAPP-C only
  // HD
  std::string name;
  std::optional<int64_t> size;  // HD's and RE's size, when it reads as one
  std::string stamp;   // HD's date and time, 8 hex digits, empty when absent
  bool checksum = false;  // RE offers YAPP-C
  uint8_t byte = 0;    // the control byte of an Other
};

// Packets for the wire.
std::string yapp_ack(YappKind kind);  // RR RF AF AT CA RT
std::string yapp_si();
std::string yapp_ef();
std::string yapp_et();
std::string yapp_header(std::string_view name, int64_t size, std::string_view stamp);
// data of 1 to 256 bytes; with checksum, the YAPP-C byte after it.
std::string yapp_data(std::string_view data, bool checksum);
std::string yapp_not_ready(std::string_view reason);
std::string yapp_resume(int64_t size, bool checksum);
std::string yapp_cancel(std::string_view reason);
// The sum of the bytes mod 256, as YAPP-C checks each data packet.
uint8_t yapp_checksum(std::string_view data);
// The header's date and time as the extension writes them: the DOS date and
// time words, each as 4 hex digits.
std::string yapp_stamp(int year, int month, int day, int hour, int minute, int second);
// A size as the header and RE write it: decimal ASCII, nothing else.
std::optional<int64_t> yapp_size(std::string_view text);
// The two letters a trace shows for a packet.
std::string_view yapp_kind_name(YappKind kind);

class YappDecoder {
 public:
  // Under YAPP-C every DT carries one more byte; the receiver says when.
  void set_checksum(bool on) { checksum_ = on; }
  void feed(std::string_view bytes) { buffer_.append(bytes); }
  // The oldest whole packet; false when none is whole yet.
  bool take(YappPacket* packet);
  // Bytes not yet taken as a packet.
  size_t held() const { return buffer_.size(); }

 private:
  std::string buffer_;
  bool checksum_ = false;
};

}  // namespace tnc
