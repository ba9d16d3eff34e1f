// AX.25 frames as a KISS TNC carries them (no flags, no FCS): the address field
// of destination, source and up to eight digipeaters, the control field in
// modulo 8 or 128, the PID where the frame has one, and the information field.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tnc {

// A station: call sign of one to six letters and digits, SSID 0-15. The flag is
// the C bit in the destination and source, the H (has-been-repeated) bit in a
// digipeater.
struct Ax25Address {
  std::string call;
  int ssid = 0;
  bool flag = false;

  // "CALL" or "CALL-N".
  std::string text() const;
  // The same station, the flag aside.
  bool same_station(const Ax25Address& other) const { return call == other.call && ssid == other.ssid; }
};

// Parses "CALL" or "CALL-N" (case ignored); false with a reason when it is no call.
bool ax25_parse_address(std::string_view text, Ax25Address* address, std::string* reason);

enum class Ax25Type : uint8_t { I, RR, RNR, REJ, SREJ, SABM, SABME, DISC, DM, UA, FRMR, UI, XID, TEST };

// The frame's type as monitor lines and tests name it.
std::string_view ax25_type_name(Ax25Type type);

constexpr int AX25_MAX_DIGIPEATERS = 8;
constexpr uint8_t AX25_PID_NO_LAYER3 = 0xF0;

struct Ax25Frame {
  Ax25Address destination;
  Ax25Address source;
  std::vector<Ax25Address> digipeaters;
  Ax25Type type = Ax25Type::UI;
  bool modulo128 = false;
  bool poll_final = false;
  int nr = 0;  // I and S frames
  int ns = 0;  // I frames
  uint8_t pid = AX25_PID_NO_LAYER3;  // I and UI frames
  std::string info;  // I, UI, XID, TEST, FRMR

  // A command has the destination's C bit set and the source's clear; a
  // response the reverse. Older stations set both alike: neither.
  bool is_command() const { return destination.flag && !source.flag; }
  bool is_response() const { return !destination.flag && source.flag; }
  // Sets the C bits for a command or a response.
  void set_command(bool command) {
    destination.flag = command;
    source.flag = !command;
  }
  // Whether this type carries a PID byte, and whether it may carry information.
  bool has_pid() const { return type == Ax25Type::I || type == Ax25Type::UI; }
  bool may_have_info() const;
};

// The frame as bytes; the caller keeps the fields in range.
std::string ax25_encode(const Ax25Frame& frame);
// The address field alone, to learn who a frame is from before its control field
// is read; false with a reason when the addresses are malformed.
bool ax25_decode_addresses(std::string_view bytes, Ax25Frame* frame, size_t* length, std::string* reason);
// A whole frame, its I and S control fields read in the modulus given; false with
// a reason for a frame too short, malformed addresses, or an unknown control field.
bool ax25_decode(std::string_view bytes, bool modulo128, Ax25Frame* frame, std::string* reason);

}  // namespace tnc
