#include "link/network_device.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/tty_device.h"

using namespace telnet;

namespace {
constexpr int POLL_STEP_MS = 50;
// After the COM-PORT-OPTION is agreed, how long the first modem state may take
// to come before the session goes on without it (later notices still count).
constexpr int MODEM_STATE_WAIT_MS = 500;
constexpr int EARLY_READ = 4096;

int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

uint8_t flow_control_value(FlowControl flow) {
  switch (flow) {
    case FlowControl::NONE: return CONTROL_FLOW_NONE;
    case FlowControl::XONXOFF: return CONTROL_FLOW_XONXOFF;
    case FlowControl::RTSCTS: break;
  }
  return CONTROL_FLOW_HARDWARE;
}

std::string one_byte_command(uint8_t command, uint8_t value) {
  const char v = static_cast<char>(value);
  return TelnetCodec::com_port_command(command, std::string_view(&v, 1));
}
}  // namespace

NetworkDevice::NetworkDevice(std::unique_ptr<Resolver> resolver, GiveUp give_up, int deadline_ms)
    : resolver_(std::move(resolver)), give_up_(std::move(give_up)), deadline_ms_(deadline_ms) {}

bool NetworkDevice::begin_connect(std::string_view url, std::string& reason) {
  close();
  if (!parse_device_url(url, url_, reason)) return false;
  std::vector<NetAddress> addresses;
  if (int code = resolver_->resolve(url_.host, url_.port, addresses); code != 0) {
    reason = resolver_reason(code);
    return false;
  }
  if (!stream_.start(std::move(addresses), reason)) return false;
  begun_url_ = url;
  return true;
}

NetworkDevice::Progress NetworkDevice::connect_progress(std::string& reason) {
  if (begun_url_.empty()) {
    reason = "no connection begun";
    return Progress::FAILED;
  }
  switch (stream_.step(0, reason)) {
    case TcpStream::Step::CONNECTED: return Progress::READY;
    case TcpStream::Step::PENDING: return Progress::WAITING;
    case TcpStream::Step::FAILED: break;
  }
  close();
  return Progress::FAILED;
}

int NetworkDevice::open(std::string_view path, std::string& reason) {
  if (begun_url_ != path && !begin_connect(path, reason)) return -1;
  const int64_t deadline = now_ms() + deadline_ms_;
  for (;;) {
    TcpStream::Step step = stream_.step(POLL_STEP_MS, reason);
    if (step == TcpStream::Step::CONNECTED) break;
    if (step == TcpStream::Step::FAILED) {
      close();
      return -1;
    }
    if (give_up_ && give_up_()) {
      reason = "connecting was given up";
      close();
      return -1;
    }
    if (now_ms() >= deadline) {
      reason = "Connection timed out";
      close();
      return -1;
    }
  }
  begun_url_.clear();
  if (telnet() && !agree_com_port(reason)) {
    close();
    return -1;
  }
  return 0;
}

// Telnet commands that came before any text, taken off the socket; text stays
// there for the driver. -1 when the connection is over, 1 when something was
// taken, 0 when nothing was (nothing came, or text comes first).
int NetworkDevice::early_commands(std::string& reason) {
  uint8_t buf[EARLY_READ];
  int got = stream_.peek(buf, EARLY_READ, reason);
  if (got <= 0) return got;
  decoded_.clear();
  reply_.clear();
  size_t took = codec_.receive(buf, static_cast<size_t>(got), decoded_, reply_, true);
  if (took > 0 && stream_.receive(buf, static_cast<int>(took), reason) < 0) return -1;
  if (!reply_.empty()) send_control(reply_);
  modem_.store(codec_.modem_state());
  return took > 0 ? 1 : 0;
}

// The server must agree to the COM-PORT-OPTION before it takes its commands;
// then it is asked for the far port's modem lines.
bool NetworkDevice::agree_com_port(std::string& reason) {
  codec_ = TelnetCodec(true);
  send_control(codec_.greeting());
  // Waits for cond while the server sends commands only, up to ms.
  auto wait = [&](auto cond, int ms, bool& text_first) {
    const int64_t deadline = now_ms() + ms;
    text_first = false;
    while (!cond()) {
      if (give_up_ && give_up_()) {
        reason = "connecting was given up";
        return false;
      }
      if (now_ms() >= deadline) return true;
      if (!stream_.wait_readable(std::min<int64_t>(POLL_STEP_MS, deadline - now_ms()))) continue;
      int r = early_commands(reason);
      if (r < 0) return false;
      if (r == 0) {
        text_first = true;
        return true;
      }
    }
    return true;
  };
  bool text_first = false;
  if (!wait([&] { return codec_.com_port_agreed() || codec_.com_port_refused(); }, deadline_ms_, text_first))
    return false;
  if (codec_.com_port_refused()) {
    reason = "the server refuses the COM-PORT-OPTION (is it an RFC 2217 server?)";
    return false;
  }
  if (!codec_.com_port_agreed() && !text_first) {
    reason = "no answer to the COM-PORT-OPTION (is it an RFC 2217 server?)";
    return false;
  }
  send_control(one_byte_command(SET_LINESTATE_MASK, 0));
  send_control(one_byte_command(SET_MODEMSTATE_MASK, 0xF0));
  if (!text_first && !wait([&] { return codec_.modem_state_known(); }, MODEM_STATE_WAIT_MS, text_first)) return false;
  return true;
}

void NetworkDevice::close() {
  stream_.close();
  begun_url_.clear();
  std::lock_guard lock(send_mutex_);
  pending_.clear();
  half_escape_ = false;
  modem_.store(0);
}

bool NetworkDevice::set_flow(FlowControl flow) {
  flow_ = flow;
  if (telnet() && stream_.connected()) send_control(TelnetCodec::set_control(flow_control_value(flow)));
  return true;
}

bool NetworkDevice::set_speed(long speed) {
  long rate = line_rate(speed);
  if (rate == 0) return false;
  if (!telnet()) return true;  // raw TCP: the far end's own setting holds
  send_control(TelnetCodec::set_baudrate(static_cast<uint32_t>(rate)) + one_byte_command(SET_DATASIZE, 8) +
               one_byte_command(SET_PARITY, PARITY_NONE) + one_byte_command(SET_STOPSIZE, STOPSIZE_ONE) +
               TelnetCodec::set_control(flow_control_value(flow_)));
  return true;
}

int NetworkDevice::read(uint8_t* buf, int n, std::string& reason) {
  int got = stream_.receive(buf, n, reason);
  if (got <= 0 || !telnet()) return got;
  decoded_.clear();
  reply_.clear();
  codec_.receive(buf, static_cast<size_t>(got), decoded_, reply_);
  if (!reply_.empty()) send_control(reply_);
  modem_.store(codec_.modem_state());
  // Never more than came in: escapes only shrink.
  std::memcpy(buf, decoded_.data(), decoded_.size());
  return static_cast<int>(decoded_.size());
}

bool NetworkDevice::flush_pending(std::string& reason) {
  while (!pending_.empty()) {
    int w = stream_.send(reinterpret_cast<const uint8_t*>(pending_.data()), static_cast<int>(pending_.size()), reason);
    if (w < 0) return false;
    if (w == 0) break;
    pending_.erase(0, static_cast<size_t>(w));
  }
  return true;
}

void NetworkDevice::send_control(const std::string& frame) {
  std::lock_guard lock(send_mutex_);
  pending_ += frame;
  // Inside a doubled IAC it waits for the driver's next write, which comes
  // soon: the driver is waiting for room to send that very byte.
  std::string ignored;  // a connection that is over is the driver's to find
  if (!half_escape_) flush_pending(ignored);
}

int NetworkDevice::write(const uint8_t* buf, int n, std::string& reason) {
  if (!telnet()) return stream_.send(buf, n, reason);
  std::lock_guard lock(send_mutex_);
  int taken = 0;
  if (half_escape_) {
    const uint8_t iac = IAC;
    int w = stream_.send(&iac, 1, reason);
    if (w <= 0) return w;
    half_escape_ = false;
    taken = 1;  // buf[0] is that IAC: the driver hands the same bytes again
  }
  if (!flush_pending(reason)) return -1;
  if (!pending_.empty()) return taken;
  std::string escaped;
  TelnetCodec::escape(buf + taken, static_cast<size_t>(n - taken), escaped);
  int sent = stream_.send(reinterpret_cast<const uint8_t*>(escaped.data()), static_cast<int>(escaped.size()), reason);
  if (sent < 0) return -1;
  // Back from escaped bytes sent to the driver's bytes taken.
  size_t at = 0;
  for (int i = taken; i < n; ++i) {
    size_t len = buf[i] == IAC ? 2 : 1;
    if (at + len <= static_cast<size_t>(sent)) {
      at += len;
      ++taken;
      continue;
    }
    if (at < static_cast<size_t>(sent)) half_escape_ = true;  // one IAC of the two went
    break;
  }
  return taken;
}

int NetworkDevice::output_pending() {
  std::lock_guard lock(send_mutex_);
  return stream_.unsent() + static_cast<int>(pending_.size());
}

void NetworkDevice::discard_output() {
  // The kernel's queue cannot be called back; the server's buffer towards the port can.
  if (telnet()) send_control(one_byte_command(PURGE_DATA, PURGE_TRANSMIT));
}

uint8_t NetworkDevice::modem_status() {
  if (!stream_.connected()) return 0;
  return telnet() ? modem_.load() : MSR_CTS | MSR_DSR;
}

void NetworkDevice::set_rts(bool on) {
  if (telnet()) send_control(TelnetCodec::set_control(on ? CONTROL_RTS_ON : CONTROL_RTS_OFF));
}

void NetworkDevice::set_dtr(bool on) {
  if (telnet()) send_control(TelnetCodec::set_control(on ? CONTROL_DTR_ON : CONTROL_DTR_OFF));
}
