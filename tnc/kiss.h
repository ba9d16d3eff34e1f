// KISS framing between the host and a KISS TNC: each frame is FEND, a command
// byte (port in the high nibble, command in the low), the escaped payload, FEND.
// The decoder is a byte-at-a-time machine so any chunking of the stream works.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace tnc {

constexpr uint8_t KISS_FEND = 0xC0;
constexpr uint8_t KISS_FESC = 0xDB;
constexpr uint8_t KISS_TFEND = 0xDC;
constexpr uint8_t KISS_TFESC = 0xDD;

// The low nibble of the command byte.
enum class KissCommand : uint8_t {
  Data = 0,
  TxDelay = 1,
  Persist = 2,
  SlotTime = 3,
  TxTail = 4,
  FullDuplex = 5,
  SetHardware = 6,
};

// The highest port number the command byte's nibble can carry.
constexpr int KISS_MAX_PORT = 15;

// One data frame (an AX.25 frame without flags or FCS) wrapped for the TNC.
std::string kiss_data_frame(int port, std::string_view frame);
// A parameter frame: TXDELAY, PERSIST, SLOTTIME, TXTAIL, FULLDUP and the like.
std::string kiss_parameter_frame(int port, KissCommand command, uint8_t value);

// A data frame taken out of the stream, with the port it came in on.
struct KissFrame {
  int port = 0;
  std::string payload;
};

class KissDecoder {
 public:
  // A frame longer than this is a stream gone wrong (a lost FEND); it is dropped.
  static constexpr size_t MAX_FRAME = 4096;

  // Bytes from the TNC, in any chunking.
  void feed(std::string_view bytes);
  // Takes the oldest complete data frame; false when none is waiting.
  bool take(KissFrame* frame);

  // Frames that were not data frames (parameter echoes, vendor commands).
  size_t ignored() const { return ignored_; }
  // Frames dropped for a bad escape or for their length.
  size_t dropped() const { return dropped_; }

 private:
  void end_frame();

  std::string current_;
  bool in_frame_ = false;
  bool escape_ = false;
  bool bad_ = false;
  size_t ignored_ = 0;
  size_t dropped_ = 0;
  std::deque<KissFrame> ready_;
};

}  // namespace tnc
