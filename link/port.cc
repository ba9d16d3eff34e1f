#include "link/port.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "config/settings.h"
#include "kit/platform.h"
#include "link/device_url.h"
#include "platform/signals.h"
#include "wait/wait.h"

namespace {
// How often a send waiting for room looks at the queue again.
constexpr int ROOM_CHECK_MS = 2;

struct ErrorText {
  PortResult code;
  const char* text;
};
constexpr ErrorText ERROR_TEXTS[] = {
    {PORT_NO_DEVICE, "Cannot access device"},
    {PORT_NO_RX_QUEUE, "Could not allocate receive queue"},
    {PORT_NO_TX_QUEUE, "Could not allocate transmit queue"},
    {PORT_BAD_SPEED, "Invalid comm parameter:  baud"},
    {PORT_BAD_CHANNEL, "Invalid channel (COM1-4)"},
};

void set_error_text(PortResult code, std::string& error_text) {
  error_text.clear();
  for (const auto& e : ERROR_TEXTS)
    if (e.code == code) error_text = e.text;
}

std::string failure_detail(const std::string& path, const std::string& reason) {
  std::string detail = path + ": " + reason;
  if (reason.find("ermission") != std::string::npos)
    detail += " (is your user in the dialout group?)";
  return detail;
}

constexpr int REOPEN_INTERVAL_MS = 1000;
constexpr int RECONNECT_MAX_DELAY_MS = 16000;
// How long one pass of the main loop may wait for a connection being made again.
constexpr int RECONNECT_STEP_MS = 10;
// A connection that has not come within this time is told how to give up.
constexpr int CONNECT_NOTICE_MS = 500;

}  // namespace

// A program asked to end gives a connection up; so may the port's connect
// waiter, which also hears once of a slow one.
NetworkDevice::GiveUp CommPort::connect_give_up(const std::string& path) {
  return [&platform = platform, &port = port, &wait_loop = wait_loop, path, started = platform.clock->now_ms(), told = false]() mutable {
    wait_loop.service_signals();
    if (termination_requested()) return true;
    if (!port.connect_waiter) return false;
    if (!told && platform.clock->now_ms() - started >= CONNECT_NOTICE_MS) {
      port.connect_waiter->connecting_slowly(path);
      told = true;
    }
    return port.connect_waiter->give_up_connecting();
  };
}

std::unique_ptr<SerialDevice> CommPort::make_device(const std::string& path) {
  if (is_device_url(path))
    return std::make_unique<NetworkDevice>(make_system_resolver(), connect_give_up(path));
  return port.device_factory();
}

// A driver on the device at path; on success it becomes the port's.
PortResult CommPort::attach_driver(int index, const std::string& path, long speed, std::string& reason,
                                  std::unique_ptr<SerialDevice> device) {
  auto driver = std::make_unique<SerialDriver>(device ? std::move(device)
                                                      : make_device(path));
  auto code =
      static_cast<PortResult>(driver->open(path, speed, RX_QUEUE_SIZE, TX_QUEUE_SIZE, reason, settings.FLOW));
  if (code != PORT_OK) return code;
  port.driver = std::move(driver);
  port.index = index;
  port.speed = speed;
  port.device = path;
  port.uart = port.driver->uart_type();
  port.fifo_enabled = port.driver->fifo_enabled();
  port.lost = false;
  return PORT_OK;
}

// A KISS TNC gets our own TNC in front of it, once: a port opened again
// (ALT-P) keeps its links. A command-mode TNC is the line's own.
void CommPort::start_tnc() {
  if (port.tnc && port.tnc_mode == settings.TNC) return;
  port.tnc_mode = settings.TNC;
  port.tnc = settings.TNC == TncMode::KISS ? make_own_tnc(platform, port, settings)
                                           : make_command_mode_tnc(platform, port);
  if (port.capture) port.tnc->capture(true);
}

void tell_driver_of_wait(Platform& platform, SerialDriver& driver) {
  driver.waited(!platform.clock->last_wait_saw(driver.wake_fd()), platform.clock->wait_count());
}

const char* flow_trace_text(FlowControl flow, std::string_view device) {
  if (is_raw_socket_url(device)) return "now leaving flow control to TCP's window";
  switch (flow) {
    case FlowControl::NONE:
      return "now setting no flow control (FLOW NONE).";
    case FlowControl::XONXOFF:
      return "now setting bi-directional XON/XOFF flow";
    case FlowControl::RTSCTS:
      break;
  }
  return "now setting bi-directional hardware flow";
}

PortResult CommPort::open_comm_port(int portnum, long speed, std::string& error_text, std::vector<std::string>* trace) {
  PortResult code = PORT_OK;
  std::string reason;
  std::string path;
  port.detail.clear();
  if (portnum < 1 || portnum > 4) {
    code = PORT_BAD_CHANNEL;
  } else {
    path = settings.COMDEVICE[portnum - 1];
    code = attach_driver(portnum - 1, path, speed, reason);
    if (code == PORT_NO_DEVICE) port.detail = failure_detail(path, reason);
  }
  if (code != PORT_OK) {
    set_error_text(code, error_text);
    if (trace) trace->push_back(error_text);
    return code;
  }
  start_tnc();
  port.mode_hint = {};  // another port, perhaps another TNC
  // The driver has raised DTR and RTS, set bi-directional hardware flow control
  // and queues a status byte behind every received byte; the steps are still
  // told for trace mode, in their order.
  if (trace)
    trace->insert(trace->end(), {"Comm port opened ok....init_clock() next",
                                 "init_clock() ok.  now raising DTR and RTS", flow_trace_text(settings.FLOW, path),
                                 "now calling set_que_status(ON,&Port)", "now returning from open_comm_port()"});
  return PORT_OK;
}

PortResult CommPort::set_port_speed(long speed, std::string& error_text) {
  if (!port.driver) {
    set_error_text(PORT_NO_DEVICE, error_text);
    return PORT_NO_DEVICE;
  }
  auto code = static_cast<PortResult>(port.driver->set_speed(speed));
  if (code != PORT_OK) {
    set_error_text(code, error_text);
    return code;
  }
  port.speed = speed;
  return PORT_OK;
}

void CommPort::close_comm_port() {
  if (port.tnc && port.capture) port.capture->write(port.tnc->take_frames(), platform.clock->now_ms());
  if (port.driver) port.driver->close();
  port.driver.reset();
  port.connecting.reset();
  port.index = -1;
  port.lost = false;
}

bool CommPort::port_is_open() { return port.driver && port.driver->is_open(); }

// The call's waiter, then the port's; false as soon as one gives the send up.
// The call's first: a key it gives the send up for (ESC for a file) is its own.
bool CommPort::serve_waiters(SendWaiter* waiter, int64_t stalled_ms) {
  if (!port.send_waiter) return !waiter || waiter->keep_waiting(stalled_ms);
  if (!waiter) return port.send_waiter->keep_waiting_alone(stalled_ms);
  return waiter->keep_waiting(stalled_ms) && port.send_waiter->keep_waiting(stalled_ms);
}

// False, and noted for the operator, when the port is gone.
bool CommPort::still_open() {
  if (port_is_open()) return true;
  port.unsent = true;
  return false;
}

namespace {
// While it lives a send is in progress: the wait's service leaves the port
// (its loss, its reconnection) to the send.
class SendInProgress {
 public:
  explicit SendInProgress(Port& port) : port_(port), before_(port.sending) { port.sending = true; }
  ~SendInProgress() { port_.sending = before_; }
  SendInProgress(const SendInProgress&) = delete;
  SendInProgress& operator=(const SendInProgress&) = delete;

 private:
  Port& port_;
  bool before_;
};
}  // namespace

// Bytes to the TNC side, waiting for room while it takes no more, the waiters
// served on every pass; false when the wait was given up or the port went.
// Nothing but the put itself while there is room: a character must cost no
// system call.
bool CommPort::put_all(int window, std::string_view bytes, SendWaiter* waiter) {
  if (!still_open()) return false;
  if (window == TYPED_WINDOW) window = port.typed_window;
  bytes.remove_prefix(port.tnc->put(window, bytes));
  if (bytes.empty()) return still_open();  // lost on the way
  SendInProgress sending(port);
  int64_t last_progress = platform.clock->now_ms();
  uint64_t last_delivered = port.tnc->delivered();
  unsigned last_waiting = port.tnc->waiting();
  while (!bytes.empty()) {
    wait_loop.run_idle();
    if (termination_requested()) return false;
    if (!still_open()) return false;
    const int64_t now = platform.clock->now_ms();
    const uint64_t delivered = port.tnc->delivered();
    const unsigned waiting = port.tnc->waiting();
    if (delivered > last_delivered || waiting < last_waiting) last_progress = now;
    last_delivered = delivered;
    last_waiting = waiting;
    if (!serve_waiters(waiter, now - last_progress)) return false;
    if (!still_open()) return false;
    bytes.remove_prefix(port.tnc->put(window, bytes));
    if (bytes.empty()) break;
    // The driver thread or the link makes room; look again soon, or at once
    // when text arrives. The wait serves the TNC side meanwhile.
    wait_loop.wait_until(NO_DEADLINE, {.signals = false, .poll_ms = ROOM_CHECK_MS, .wake_fd = receive_wake_fd()},
                         after_first_wake());
  }
  return still_open();
}

bool CommPort::send_char(uint8_t c, SendWaiter* waiter, int window) {
  if (c == '\r') port.mode_hint.entered(platform.clock->now_ms());
  if (!port.tnc) return still_open();
  return put_all(window, std::string_view(reinterpret_cast<const char*>(&c), 1),
                 waiter);
}

bool CommPort::send_line(std::string_view text, SendWaiter* waiter, int window) {
  port.mode_hint.entered(platform.clock->now_ms());
  if (!port.tnc) return still_open();
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line += '\r';
  return put_all(window, line, waiter);
}

// With our own TNC the counts are of the text given to it, delivered once
// the far end has acknowledged it.
uint64_t CommPort::tx_put_total() { return port.tnc ? port.tnc->put_total() : 0; }
uint64_t CommPort::tx_delivered() { return port.tnc ? port.tnc->delivered() : 0; }

uint64_t CommPort::tx_in_doubt() { return port.tnc ? port.tnc->in_doubt() : 0; }

uint8_t CommPort::modem_status() { return port_is_open() ? port.driver->modem_status() : 0; }

void CommPort::set_rts(bool on) {
  if (port_is_open()) port.driver->set_rts(on);
}

void CommPort::hold_tnc(bool on) {
  if (port_is_open() && port.tnc) port.tnc->hold(on);
}

void CommPort::discard_output() {
  if (port.tnc) port.tnc->discard_output();
}

// With our own TNC: the text not yet acknowledged, and the frames not yet
// gone to the modem (a DISC at exit among them).
unsigned CommPort::tx_count() { return port_is_open() && port.tnc ? port.tnc->waiting() : 0; }
unsigned CommPort::tx_size() { return port.driver ? port.driver->tx_size() : TX_QUEUE_SIZE; }

bool CommPort::tx_congested() { return port_is_open() && port.tnc && port.tnc->congested(); }

// A lost device's driver still hands out what it received before the loss.
int CommPort::receive_entry() {
  uint8_t c;
  return receive_bytes(&c, 1) ? c : -1;
}

size_t CommPort::receive_bytes(uint8_t* out, size_t max) {
  TncTextTag tag;
  return receive_text(out, max, tag);
}

size_t CommPort::receive_text(uint8_t* out, size_t max, TncTextTag& tag) {
  return port.tnc ? port.tnc->take_text(out, max, tag) : 0;
}

int CommPort::receive_wake_fd() { return port.driver ? port.driver->wake_fd() : -1; }

int CommPort::port_due_ms() {
  if (port.tnc_mode != TncMode::KISS) return -1;
  int64_t due = port.tnc ? port.tnc->next_deadline() : -1;
  if (const int64_t hint_due = port.mode_hint.due_ms(true); hint_due >= 0 && (due < 0 || hint_due < due)) due = hint_due;
  if (due < 0) return -1;
  return static_cast<int>(std::clamp<int64_t>(due - platform.clock->now_ms(), 0, INT32_MAX));
}

void CommPort::open_windows() {
  if (port.tnc) port.tnc->open_windows();
}

std::vector<TncLink> CommPort::links_up() { return port.tnc ? port.tnc->links() : std::vector<TncLink>{}; }

int64_t CommPort::disconnect_links() {
  // A lost port needs none: nothing can go out.
  if (!port.tnc || !port_is_open() || port.tnc->links().empty()) return 0;
  port.tnc->disconnect_all(platform.clock->now_ms());
  return port.tnc->disconnect_bound_ms();
}

void CommPort::end_receiving() {
  if (port.tnc) port.tnc->end_receiving();
}

void CommPort::retry_later() {
  port.connecting.reset();
  port.next_retry_ms = platform.clock->now_ms() + port.retry_delay_ms;
  port.retry_delay_ms = std::min(port.retry_delay_ms * 2, RECONNECT_MAX_DELAY_MS);
}

// The lookup, the connect and the telnet greeting run while the main loop
// goes on, a few milliseconds of each pass.
PortEvent CommPort::reconnect() {
  const int64_t now = platform.clock->now_ms();
  std::string why;
  if (!port.connecting) {
    if (now < port.next_retry_ms) return PortEvent::NONE;
    // No ESC here: keys typed meanwhile are the operator's.
    auto device = std::make_unique<NetworkDevice>(make_system_resolver(), nullptr);
    if (!device->begin_connect(port.device, why)) {
      retry_later();
      return PortEvent::NONE;
    }
    port.connecting = std::move(device);
    port.connect_started_ms = now;
  }
  switch (port.connecting->connect_progress(RECONNECT_STEP_MS, why)) {
    case NetworkDevice::Progress::WAITING:
      if (now - port.connect_started_ms >= CONNECT_DEADLINE_MS) retry_later();
      return PortEvent::NONE;
    case NetworkDevice::Progress::FAILED:
      retry_later();
      return PortEvent::NONE;
    case NetworkDevice::Progress::READY: break;
  }
  if (attach_driver(port.index, port.device, port.speed, why,
                    std::move(port.connecting)) != PORT_OK) {
    retry_later();
    return PortEvent::NONE;
  }
  return PortEvent::BACK;
}

void CommPort::read_port_directly(bool on) {
  if (port.driver) port.driver->read_directly(on);
}

PortEvent CommPort::check_port(std::string& reason) {
  if (port.driver && port.driver->take_lost(reason)) {
    // Index, speed and device stay: they are what comes back.
    port.driver.reset();
    port.lost = true;
    port.next_retry_ms = platform.clock->now_ms() + REOPEN_INTERVAL_MS;
    port.retry_delay_ms = 2 * REOPEN_INTERVAL_MS;
    return PortEvent::LOST;
  }
  if (port.lost && is_device_url(port.device)) return reconnect();
  if (!port.lost || platform.clock->now_ms() < port.next_retry_ms) return PortEvent::NONE;
  port.next_retry_ms = platform.clock->now_ms() + REOPEN_INTERVAL_MS;
  std::string ignored;
  if (attach_driver(port.index, port.device, port.speed, ignored) !=
      PORT_OK)
    return PortEvent::NONE;
  return PortEvent::BACK;
}

PortEvent CommPort::port_check(std::string& reason) {
  if (!port.pending_events.empty()) {
    const PortEvent event = port.pending_events.front().event;
    reason = std::move(port.pending_events.front().reason);
    port.pending_events.erase(port.pending_events.begin());
    return event;
  }
  return check_port(reason);
}

void CommPort::serve() {
  if (port.tnc) port.tnc->serve(platform.clock->now_ms());
  if (port.tnc && port.capture) port.capture->write(port.tnc->take_frames(), platform.clock->now_ms());
  // A lost port comes back while a pop-up stands; the main loop tells of it.
  // A send in progress looks at the port itself; a lost and a back wait at most.
  constexpr size_t MAX_PENDING = 2;
  if (port.sending || port.pending_events.size() >= MAX_PENDING || port.index < 0) return;
  std::string reason;
  if (const PortEvent event = check_port(reason); event != PortEvent::NONE)
    port.pending_events.push_back({event, std::move(reason)});
}

int CommPort::service_wake_fd() { return port.tnc ? port.tnc->wake_fd() : -1; }

bool CommPort::take_unsent() {
  bool unsent = port.unsent;
  port.unsent = false;
  return unsent;
}

std::string_view CommPort::take_mode_hint() {
  return port.mode_hint.take_hint(port.tnc && port.tnc_mode == TncMode::KISS, platform.clock->now_ms());
}
