#include "link/network_device.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <system_error>
#include <thread>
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
// Telnet commands that wait for a server that does not read. Every answer to
// its requests fits many times over (each option is answered once); past this
// the connection is dropped rather than the program's memory filled.
constexpr size_t MAX_BACKLOG = 16384;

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

// A name lookup's result, shared with the thread that makes it: a
// connection given up meanwhile leaves the thread to finish on its own.
struct NetworkDevice::Lookup {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  int code = 0;
  std::vector<NetAddress> addresses;
};

NetworkDevice::NetworkDevice(std::shared_ptr<Resolver> resolver, GiveUp give_up, int deadline_ms)
    : resolver_(std::move(resolver)), give_up_(std::move(give_up)), deadline_ms_(deadline_ms) {}

bool NetworkDevice::begin_connect(std::string_view url, std::string& reason) {
  close();
  if (!parse_device_url(url, url_, reason)) return false;
  lookup_ = std::make_shared<Lookup>();
  NetAddress numeric;
  if (numeric_address(url_.host, url_.port, numeric)) {
    lookup_->addresses.push_back(numeric);
    lookup_->done = true;
  } else {
    try {
      std::thread([resolver = resolver_, lookup = lookup_, host = url_.host, port = url_.port] {
        std::vector<NetAddress> found;
        int code = resolver->resolve(host, port, found);
        std::lock_guard lock(lookup->mutex);
        lookup->code = code;
        lookup->addresses = std::move(found);
        lookup->done = true;
        lookup->finished.notify_all();
      }).detach();
    } catch (const std::system_error& e) {
      reason = e.code().message();
      lookup_.reset();
      return false;
    }
  }
  begun_url_ = url;
  stage_ = Stage::RESOLVING;
  return true;
}

// One step further when one can be taken within wait_ms; false once it
// failed (reason set). The stage says how far it got.
bool NetworkDevice::advance(int wait_ms, std::string& reason) {
  switch (stage_) {
    case Stage::IDLE:
      reason = "no connection begun";
      return false;
    case Stage::RESOLVING: {
      std::unique_lock lock(lookup_->mutex);
      if (!lookup_->finished.wait_for(lock, std::chrono::milliseconds(wait_ms), [&] { return lookup_->done; }))
        return true;
      if (lookup_->code != 0) {
        reason = resolver_reason(lookup_->code);
        return false;
      }
      if (!stream_.start(std::move(lookup_->addresses), reason)) return false;
      stage_ = Stage::CONNECTING;
      return true;
    }
    case Stage::CONNECTING:
      switch (stream_.step(wait_ms, reason)) {
        case TcpStream::Step::PENDING: return true;
        case TcpStream::Step::FAILED: return false;
        case TcpStream::Step::CONNECTED: break;
      }
      if (!telnet()) {
        stage_ = Stage::READY;
        return true;
      }
      // The server must agree to the COM-PORT-OPTION before it takes its commands.
      codec_ = TelnetCodec(true);
      send_control(codec_.greeting());
      stage_ = Stage::AGREEING;
      stage_deadline_ms_ = now_ms() + deadline_ms_;
      return true;
    case Stage::AGREEING:
    case Stage::MODEM_STATE: {
      int r = 0;
      if (stream_.wait_readable(wait_ms) && (r = early_commands(reason)) < 0) return false;
      if (codec_.com_port_refused()) {
        reason = "the server refuses the COM-PORT-OPTION (is it an RFC 2217 server?)";
        return false;
      }
      const bool text_first = r == 0 && stream_.wait_readable(0);
      const bool late = now_ms() >= stage_deadline_ms_;
      if (stage_ == Stage::AGREEING) {
        if (!codec_.com_port_agreed() && !text_first) {
          if (!late) return true;
          reason = "no answer to the COM-PORT-OPTION (is it an RFC 2217 server?)";
          return false;
        }
        // Then the far port's modem lines, and nothing of its line state.
        send_control(one_byte_command(SET_LINESTATE_MASK, 0));
        send_control(one_byte_command(SET_MODEMSTATE_MASK, 0xF0));
        stage_ = Stage::MODEM_STATE;
        stage_deadline_ms_ = now_ms() + MODEM_STATE_WAIT_MS;
        if (!text_first) return true;
      }
      // Text before the first notice: the driver reads on, notices and all.
      if (codec_.modem_state_known() || text_first || late) stage_ = Stage::READY;
      return true;
    }
    case Stage::READY:
      return true;
  }
  return true;
}

NetworkDevice::Progress NetworkDevice::connect_progress(int wait_ms, std::string& reason) {
  // Stage after stage while each is done at once: a step waits only when
  // nothing happens, and then it is the last.
  for (Stage before = Stage::IDLE; stage_ != before && stage_ != Stage::READY;) {
    before = stage_;
    if (!advance(wait_ms, reason)) {
      close();
      return Progress::FAILED;
    }
  }
  return stage_ == Stage::READY ? Progress::READY : Progress::WAITING;
}

int NetworkDevice::open(std::string_view path, std::string& reason) {
  if ((begun_url_ != path || stage_ == Stage::IDLE) && !begin_connect(path, reason)) return -1;
  const int64_t deadline = now_ms() + deadline_ms_;
  for (;;) {
    Progress p = connect_progress(POLL_STEP_MS, reason);
    if (p == Progress::READY) break;
    if (p == Progress::FAILED) return -1;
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

void NetworkDevice::close() {
  stream_.close();
  begun_url_.clear();
  stage_ = Stage::IDLE;
  lookup_.reset();
  std::lock_guard lock(send_mutex_);
  pending_.clear();
  half_escape_ = false;
  ledger_.clear();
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

bool NetworkDevice::backlog_over(std::string& reason) const {
  if (pending_.size() <= MAX_BACKLOG) return false;
  reason = "the server reads none of the answers to its telnet requests";
  return true;
}

int NetworkDevice::read(uint8_t* buf, int n, std::string& reason) {
  int got = stream_.receive(buf, n, reason);
  if (got <= 0 || !telnet()) return got;
  decoded_.clear();
  reply_.clear();
  codec_.receive(buf, static_cast<size_t>(got), decoded_, reply_);
  if (!reply_.empty()) {
    send_control(reply_);
    std::lock_guard lock(send_mutex_);
    if (backlog_over(reason)) return -1;
  }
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
    ledger_.add(SentLedger::Kind::COMMAND, static_cast<size_t>(w));
    pending_.erase(0, static_cast<size_t>(w));
  }
  return true;
}

void NetworkDevice::send_control(const std::string& frame) {
  std::lock_guard lock(send_mutex_);
  // Past the cap the driver drops the connection at its next turn.
  if (pending_.size() > MAX_BACKLOG) return;
  pending_ += frame;
  // Inside a doubled IAC it waits for the driver's next write, which comes
  // soon: the driver is waiting for room to send that very byte.
  std::string ignored;  // a connection that is over is the driver's to find
  if (!half_escape_) flush_pending(ignored);
}

int NetworkDevice::write(const uint8_t* buf, int n, std::string& reason) {
  std::lock_guard lock(send_mutex_);
  if (!telnet()) return stream_.send(buf, n, reason);
  if (backlog_over(reason)) return -1;
  int taken = 0;
  if (half_escape_) {
    const uint8_t iac = IAC;
    int w = stream_.send(&iac, 1, reason);
    if (w <= 0) return w;
    ledger_.add(SentLedger::Kind::PLAIN, 1);  // the pair is whole: one byte of the driver's
    half_escape_ = false;
    taken = 1;  // buf[0] is that IAC: the driver hands the same bytes again
  }
  if (!flush_pending(reason)) return -1;
  if (!pending_.empty()) return taken;
  int sent = send_text(buf + taken, n - taken, reason);
  return sent < 0 ? -1 : taken + sent;
}

// Escapes and sends the driver's bytes; how many of them went whole (a pair
// half sent sets half_escape_), -1 when the connection is over.
int NetworkDevice::send_text(const uint8_t* buf, int n, std::string& reason) {
  std::string escaped;
  TelnetCodec::escape(buf, static_cast<size_t>(n), escaped);
  int sent = stream_.send(reinterpret_cast<const uint8_t*>(escaped.data()), static_cast<int>(escaped.size()), reason);
  if (sent < 0) return -1;
  bool half = false;
  const size_t taken = TelnetCodec::taken_of_sent(buf, static_cast<size_t>(n), static_cast<size_t>(sent), half);
  // The wire's bytes by kind, for the count of what the far end has got.
  for (size_t i = 0, at = 0; i < taken + half; ) {
    const bool doubled = buf[i] == IAC;
    size_t end = i;
    while (end < taken + half && (buf[end] == IAC) == doubled) ++end;
    const size_t wire = std::min((end - i) * (doubled ? 2 : 1), static_cast<size_t>(sent) - at);
    ledger_.add(doubled ? SentLedger::Kind::DOUBLED : SentLedger::Kind::PLAIN, wire);
    at += wire;
    i = end;
  }
  half_escape_ = half;
  return static_cast<int>(taken);
}

int NetworkDevice::output_pending() {
  std::lock_guard lock(send_mutex_);
  if (!telnet()) {
    const uint64_t sent = stream_.sent_total();
    return static_cast<int>(sent - std::min(sent, stream_.acknowledged()));
  }
  const uint64_t got = ledger_.data_through(stream_.acknowledged());
  return static_cast<int>(ledger_.data_total() - std::min(ledger_.data_total(), got));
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
