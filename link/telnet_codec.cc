#include "link/telnet_codec.h"

using namespace telnet;

namespace {
// Longer subnegotiations than any COM-PORT-OPTION answer are not ours: kept
// short so a stream that never sends SE cannot grow it.
constexpr size_t MAX_SUB = 64;

void say(std::string& out, uint8_t verb, uint8_t option) {
  out += static_cast<char>(IAC);
  out += static_cast<char>(verb);
  out += static_cast<char>(option);
}
}  // namespace

std::string TelnetCodec::greeting() {
  std::string out;
  // Binary both ways, so a CR needs no NUL after it and any byte passes.
  us_[BINARY] = him_[BINARY] = State::WANT_YES;
  say(out, WILL, OPT_BINARY);
  say(out, DO, OPT_BINARY);
  us_[SGA] = him_[SGA] = State::WANT_YES;
  say(out, WILL, OPT_SGA);
  say(out, DO, OPT_SGA);
  if (com_port_) {
    us_[COM] = State::WANT_YES;
    say(out, WILL, OPT_COM_PORT);
  }
  return out;
}

void TelnetCodec::escape(const uint8_t* data, size_t n, std::string& out) {
  for (size_t i = 0; i < n; ++i) {
    out += static_cast<char>(data[i]);
    if (data[i] == IAC) out += static_cast<char>(IAC);
  }
}

size_t TelnetCodec::taken_of_sent(const uint8_t* data, size_t n, size_t sent, bool& half) {
  half = false;
  size_t at = 0, taken = 0;
  for (; taken < n; ++taken) {
    const size_t len = data[taken] == IAC ? 2 : 1;
    if (at + len > sent) {
      half = at < sent;
      break;
    }
    at += len;
  }
  return taken;
}

TelnetCodec::Slot TelnetCodec::slot_of(uint8_t option) const {
  switch (option) {
    case OPT_BINARY: return BINARY;
    case OPT_SGA: return SGA;
    case OPT_COM_PORT: return com_port_ ? COM : NONE;
    default: return NONE;
  }
}

bool TelnetCodec::answer_once(bool his, bool enable, uint8_t option) {
  uint64_t& word = answered_[his][enable][option / 64];
  const uint64_t bit = uint64_t{1} << (option % 64);
  if (word & bit) return false;
  word |= bit;
  return true;
}

// Each side keeps its state per option and answers only a change, so two
// programs never bounce the same request back and forth.
void TelnetCodec::negotiate(uint8_t verb, uint8_t option, std::string& reply) {
  Slot slot = slot_of(option);
  bool his = verb == WILL || verb == WONT;
  bool enable = verb == WILL || verb == DO;
  // The server performs COM-PORT-OPTION only at our asking (we are its client).
  if (slot != NONE && his && slot == COM) slot = NONE;
  if (slot == NONE) {
    if (enable && answer_once(his, enable, option)) say(reply, his ? DONT : WONT, option);
    if (!enable && option == OPT_COM_PORT && !his) com_port_refused_ = true;
    return;
  }
  State& state = his ? him_[slot] : us_[slot];
  if (enable) {
    if (state == State::NO) {
      if (!answer_once(his, enable, option)) return;  // asked again after a change: left as it is
      say(reply, his ? DO : WILL, option);
    }
    state = State::YES;
  } else {
    if (state == State::YES && answer_once(his, enable, option)) say(reply, his ? DONT : WONT, option);
    state = State::NO;
    if (slot == COM) com_port_refused_ = true;
  }
}

void TelnetCodec::subnegotiation() {
  if (sub_.size() >= 3 && static_cast<uint8_t>(sub_[0]) == OPT_COM_PORT &&
      static_cast<uint8_t>(sub_[1]) == NOTIFY_MODEMSTATE + SERVER_REPLY) {
    modem_state_ = static_cast<uint8_t>(sub_[2]);
    modem_state_known_ = true;
  }
  sub_.clear();
}

size_t TelnetCodec::receive(const uint8_t* in, size_t n, std::string& data, std::string& reply, bool stop_at_text) {
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = in[i];
    switch (read_) {
      case Read::TEXT:
        if (b == IAC) {
          // A doubled IAC is text, and one at the end may become that: both
          // are left for later, whole.
          if (stop_at_text && (i + 1 == n || in[i + 1] == IAC)) return i;
          read_ = Read::IAC;
        } else {
          if (stop_at_text) return i;
          data += static_cast<char>(b);
        }
        break;
      case Read::IAC:
        if (b == IAC) {
          data += static_cast<char>(IAC);
          read_ = Read::TEXT;
        } else if (b == WILL || b == WONT || b == DO || b == DONT) {
          verb_ = b;
          read_ = Read::OPTION;
        } else if (b == SB) {
          sub_.clear();
          read_ = Read::SUB;
        } else {
          read_ = Read::TEXT;  // NOP, GA, a lone SE and the like
        }
        break;
      case Read::OPTION:
        negotiate(verb_, b, reply);
        read_ = Read::TEXT;
        break;
      case Read::SUB:
        if (b == IAC)
          read_ = Read::SUB_IAC;
        else if (sub_.size() < MAX_SUB)
          sub_ += static_cast<char>(b);
        break;
      case Read::SUB_IAC:
        if (b == SE) {
          subnegotiation();
          read_ = Read::TEXT;
        } else {
          if (sub_.size() < MAX_SUB) sub_ += static_cast<char>(b);  // IAC IAC inside: one IAC
          read_ = Read::SUB;
        }
        break;
    }
  }
  return n;
}

std::string TelnetCodec::com_port_command(uint8_t command, std::string_view value) {
  std::string out;
  out += static_cast<char>(IAC);
  out += static_cast<char>(SB);
  out += static_cast<char>(OPT_COM_PORT);
  out += static_cast<char>(command);
  escape(reinterpret_cast<const uint8_t*>(value.data()), value.size(), out);
  out += static_cast<char>(IAC);
  out += static_cast<char>(SE);
  return out;
}

std::string TelnetCodec::set_baudrate(uint32_t rate) {
  // Network byte order, four bytes.
  const char value[4] = {static_cast<char>(rate >> 24), static_cast<char>(rate >> 16), static_cast<char>(rate >> 8),
                         static_cast<char>(rate)};
  return com_port_command(SET_BAUDRATE, std::string_view(value, 4));
}

std::string TelnetCodec::set_control(uint8_t value) {
  const char v = static_cast<char>(value);
  return com_port_command(SET_CONTROL, std::string_view(&v, 1));
}
