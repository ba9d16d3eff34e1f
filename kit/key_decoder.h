// Bytes from a terminal (xterm and its kin, tmux, screen, the Linux console)
// turned into key codes (keys.h), mouse reports included. Pure: the caller
// reads the bytes and the time.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

class KeyDecoder {
 public:
  // How long a lone ESC (or any unfinished sequence) waits for its next byte.
  // Terminals send a whole sequence in one write, so a few tens of ms is plenty.
  static constexpr int ESC_DELAY_MS = 40;

  void feed(uint8_t byte, int64_t now_ms);
  // All that arrived in one read, as if fed byte by byte at now_ms.
  void feed(std::string_view bytes, int64_t now_ms);
  // Resolves an unfinished sequence whose delay has run out by now_ms.
  void expire(int64_t now_ms);

  // Under a locale that is not UTF-8 a terminal's Meta key sets the eighth bit
  // (xterm's default): a byte of 0x80 or more that follows no ESC is then Meta
  // with its low seven bits, never the start of a UTF-8 character.
  void set_eight_bit_meta(bool on) { eight_bit_meta_ = on; }

  bool key_ready() const { return !keys_.empty(); }
  int take_key();  // -1 when none is ready
  // Milliseconds from now_ms until expire() will resolve the unfinished
  // sequence, or -1 when there is none.
  int pending_timeout_ms(int64_t now_ms) const;

 private:
  enum class State { GROUND, ESC, CSI, SS3, LINUX_F, UTF8, X10_MOUSE };

  void step(uint8_t b);
  void start(uint8_t b);
  void finish_sequence();
  void resolve_timeout();
  void emit(int key) { keys_.push_back(key); }
  void reset() {
    state_ = State::GROUND;
    seq_.clear();
  }

  State state_ = State::GROUND;
  std::string seq_;         // bytes of the unfinished sequence
  bool overlong_ = false;   // a CSI longer than anything a key sends
  int utf8_left_ = 0;       // continuation bytes still expected
  uint8_t utf8_min_ = 0x80;  // allowed range of the next continuation byte
  uint8_t utf8_max_ = 0xBF;
  char32_t utf8_cp_ = 0;
  int64_t last_ms_ = 0;
  bool eight_bit_meta_ = false;
  std::deque<int> keys_;
};
