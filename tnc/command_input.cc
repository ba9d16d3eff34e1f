#include "tnc/command_input.h"

namespace tnc {

TypedKey CommandInput::key(char c, bool converse, bool echo, size_t packet_length) {
  TypedKey out;
  switch (c) {
    case '\r':
      out.kind = TypedKey::Kind::LineEnded;
      out.line.swap(typed_);
      out.converse = converse;
      if (echo) out.echo = "\r\n";
      return out;
    case '\n':  // a terminal's CR LF: the CR already ended the line
      return out;
    case 0x03:  // Ctrl-C: back to command mode, the line abandoned
      typed_.clear();
      out.kind = TypedKey::Kind::Interrupted;
      return out;
    case '\b':
    case 0x7F:
      if (!typed_.empty()) {
        typed_.pop_back();
        if (echo) out.echo = "\b \b";
      }
      return out;
    default:
      break;
  }
  if (static_cast<unsigned char>(c) < 0x20 && !converse) return out;
  if (!converse && typed_.size() >= max_typed_) return out;
  typed_ += c;
  if (echo) out.echo.assign(1, c);
  if (converse && typed_.size() >= (packet_length > 0 ? packet_length : max_typed_)) {
    out.kind = TypedKey::Kind::Full;
    out.line.swap(typed_);
    out.converse = true;
  }
  return out;
}

}  // namespace tnc
