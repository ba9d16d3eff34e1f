// The line a command-mode TNC collects from the terminal, one byte at a time:
// CR ends it (a following LF is the terminal's and is ignored), Ctrl-C abandons
// it, Backspace and DEL take back the last byte. Outside converse, control bytes
// are dropped so that a stray one cannot spoil a command, and a command stops
// growing at its limit. In converse nothing is dropped: a line that reaches the
// packet length goes as it is, and the rest follows. The owner keeps the mode
// and the echo setting; this only says what the byte did.
#pragma once
#include <cstddef>
#include <string>

namespace tnc {

// What one typed byte did.
struct TypedKey {
  enum class Kind {
    Nothing,
    LineEnded,
    Interrupted,
    Full,  // converse: a packet's worth typed, to go without a line end
  };
  Kind kind = Kind::Nothing;
  std::string line;       // LineEnded, Full: the text typed, without the CR
  bool converse = false;  // LineEnded: it was typed in converse
  std::string echo;       // what goes back to the terminal; empty with echo off
};

class CommandInput {
 public:
  explicit CommandInput(size_t max_typed) : max_typed_(max_typed) {}

  // One byte from the terminal, in the mode the owner is in; in converse a
  // piece goes at packet_length bytes (0: at the command limit).
  TypedKey key(char c, bool converse, bool echo, size_t packet_length = 0);
  // Forgets what has been typed so far.
  void clear() { typed_.clear(); }
  // What has been typed since the last line ended.
  const std::string& typed() const { return typed_; }

 private:
  size_t max_typed_;
  std::string typed_;
};

}  // namespace tnc
