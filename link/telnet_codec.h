// Telnet as an RFC 2217 access server speaks it: IAC escaping, option
// negotiation, and the COM-PORT-OPTION's subnegotiations. Bytes in, bytes
// out; the socket is someone else's.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace telnet {
constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr uint8_t OPT_BINARY = 0, OPT_ECHO = 1, OPT_SGA = 3, OPT_COM_PORT = 44;
// COM-PORT-OPTION commands from the client; the server answers with the same plus 100.
constexpr uint8_t SET_BAUDRATE = 1, SET_DATASIZE = 2, SET_PARITY = 3, SET_STOPSIZE = 4, SET_CONTROL = 5,
                  NOTIFY_MODEMSTATE = 7, SET_LINESTATE_MASK = 10, SET_MODEMSTATE_MASK = 11, PURGE_DATA = 12;
constexpr uint8_t SERVER_REPLY = 100;
constexpr uint8_t PARITY_NONE = 1, STOPSIZE_ONE = 1;
// SET-CONTROL values.
constexpr uint8_t CONTROL_FLOW_NONE = 1, CONTROL_FLOW_XONXOFF = 2, CONTROL_FLOW_HARDWARE = 3, CONTROL_DTR_ON = 8,
                  CONTROL_DTR_OFF = 9, CONTROL_RTS_ON = 11, CONTROL_RTS_OFF = 12;
constexpr uint8_t PURGE_TRANSMIT = 2;  // the access server's buffer towards the serial port
}  // namespace telnet

class TelnetCodec {
 public:
  // com_port: the client of an RFC 2217 server, which offers the COM-PORT-OPTION.
  explicit TelnetCodec(bool com_port = true) : com_port_(com_port) {}

  // What the client says first: binary both ways, no go-ahead, and the COM-PORT-OPTION.
  std::string greeting();
  // data with every IAC doubled, appended to out.
  static void escape(const uint8_t* data, size_t n, std::string& out);
  // Of n bytes of data whose escaped form was sent only as far as `sent`
  // bytes, how many went whole; half is set when the last byte sent was the
  // first IAC of a pair, whose second must go before anything else.
  static size_t taken_of_sent(const uint8_t* data, size_t n, size_t sent, bool& half);
  // Received bytes: the text in them to data, the answers the negotiation calls
  // for to reply. With stop_at_text, stops before the first byte of text and
  // returns how many bytes it took (the rest is for a later call); otherwise n.
  size_t receive(const uint8_t* in, size_t n, std::string& data, std::string& reply, bool stop_at_text = false);

  // One COM-PORT-OPTION command with its value, escaped.
  static std::string com_port_command(uint8_t command, std::string_view value);
  static std::string set_baudrate(uint32_t rate);
  static std::string set_control(uint8_t value);

  // The server has agreed to the COM-PORT-OPTION (answered DO), or refused it.
  bool com_port_agreed() const { return us_[COM] == State::YES; }
  bool com_port_refused() const { return com_port_refused_; }
  // The far port's modem lines as last notified (CTS 0x10, DSR 0x20, RI 0x40, DCD 0x80).
  uint8_t modem_state() const { return modem_state_; }
  bool modem_state_known() const { return modem_state_known_; }

 private:
  enum class State : uint8_t { NO, YES, WANT_YES };
  enum Slot { BINARY, SGA, COM, SLOTS, NONE = SLOTS };
  enum class Read : uint8_t { TEXT, IAC, OPTION, SUB, SUB_IAC };
  Slot slot_of(uint8_t option) const;
  void negotiate(uint8_t verb, uint8_t option, std::string& reply);
  void subnegotiation();

  // A request is answered once per option, side and sense: a server that asks
  // without end (or flips an option back and forth) gets no more answers.
  bool answer_once(bool his, bool enable, uint8_t option);

  bool com_port_;
  uint64_t answered_[2][2][4] = {};  // [his][enable][option / 64], a bit per option
  State us_[SLOTS] = {State::NO, State::NO, State::NO};   // options we perform
  State him_[SLOTS] = {State::NO, State::NO, State::NO};  // options the server performs
  Read read_ = Read::TEXT;
  uint8_t verb_ = 0;
  std::string sub_;
  bool com_port_refused_ = false;
  uint8_t modem_state_ = 0;
  bool modem_state_known_ = false;
};
