#include "link/port.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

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

// A program asked to end gives a connection up; so may the port's connect
// waiter, which also hears once of a slow one.
NetworkDevice::GiveUp connect_give_up(Platform& platform, Port& port, Waiter& wait_loop, const std::string& path) {
  return [&platform, &port, &wait_loop, path, started = platform.clock->now_ms(), told = false]() mutable {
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

std::unique_ptr<SerialDevice> make_device(Platform& platform, Port& port, Waiter& wait_loop, const std::string& path) {
  if (is_device_url(path))
    return std::make_unique<NetworkDevice>(make_system_resolver(), connect_give_up(platform, port, wait_loop, path));
  return port.device_factory();
}

// A driver on the device at path; on success it becomes the port's.
PortResult attach_driver(Platform& platform, Port& port, Settings& settings, Waiter& wait_loop,
                         int index, const std::string& path, long speed, std::string& reason,
                         std::unique_ptr<SerialDevice> device = nullptr) {
  auto driver = std::make_unique<SerialDriver>(device ? std::move(device)
                                                      : make_device(platform, port, wait_loop, path));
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
// (ALT-P) keeps its link. A command-mode TNC needs none.
void start_station(Platform& platform, Port& port, Settings& settings) {
  if (settings.TNC != TncMode::KISS) {
    port.station.reset();
    return;
  }
  if (port.station) return;
  tnc::StationOptions options;
  options.mycall = std::string(settings.MYCALL, strnlen(settings.MYCALL, sizeof settings.MYCALL));
  options.kiss_port = settings.KISSPORT;
  port.station = std::make_unique<tnc::Station>(platform.clock->now_ms(), options);
  port.station_text.clear();
  port.station_text_taken = 0;
  port.modem_bytes.clear();
  port.station_put_total = 0;
}

// KISS bytes from the station to the transmit queue, as many as it takes;
// without a port they are lost, as on a radio nobody hears.
void station_to_modem(Port& port, CommPort& comm) {
  port.modem_bytes += port.station->take_modem_output();
  if (port.modem_bytes.empty()) return;
  if (!comm.port_is_open()) {
    port.modem_bytes.clear();
    return;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(port.modem_bytes.data());
  const unsigned put = port.driver->put(bytes, static_cast<unsigned>(std::min<size_t>(port.modem_bytes.size(), UINT32_MAX)));
  port.modem_bytes.erase(0, put);
}

void station_to_terminal(Port& port) {
  if (port.station_text_taken == port.station_text.size()) {
    port.station_text.clear();
    port.station_text_taken = 0;
  }
  port.station_text += port.station->take_terminal_output();
}

// The driver reads the device itself only after a wait that found it
// readable, once that wait: an empty read is a system call for nothing.
void tell_driver_of_wait(Platform& platform, Port& port) {
  port.driver->waited(!platform.clock->last_wait_saw(port.driver->wake_fd()), platform.clock->wait_count());
}

// Frames received, then the timers due, then what both made the station say.
// Reads at most a few driver loads a call, so that a flood cannot stop the pass.
void serve_station(Platform& platform, Port& port, CommPort& comm) {
  constexpr int MAX_READS = 4;
  const int64_t now = platform.clock->now_ms();
  if (port.driver) {
    uint8_t raw[4096];
    uint8_t status;
    // As on the text path: after a wait that did not find it readable the device has nothing.
    tell_driver_of_wait(platform, port);
    for (int i = 0; i < MAX_READS; ++i) {
      const unsigned n = port.driver->receive(raw, sizeof raw, status);
      if (n == 0) break;
      port.station->modem_input(std::string_view(reinterpret_cast<const char*>(raw), n), now);
      port.mode_hint.received(std::string_view(reinterpret_cast<const char*>(raw), n), now);
    }
  }
  port.station->serve_timers(now);
  station_to_modem(port, comm);
  station_to_terminal(port);
}

// While the station holds this much sent text unacknowledged, or the transmit
// queue cannot take its frames, more text waits: a file sent paces itself on
// the link instead of piling up in memory.
bool station_full(Port& port) {
  const tnc::Station& st = *port.station;
  return st.unsent() > 4 * std::max<size_t>(st.window_bytes(), 1) || port.modem_bytes.size() > TX_QUEUE_SIZE / 2;
}
}  // namespace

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
    code = attach_driver(platform, port, settings, wait_loop, portnum - 1, path, speed, reason);
    if (code == PORT_NO_DEVICE) port.detail = failure_detail(path, reason);
  }
  if (code != PORT_OK) {
    set_error_text(code, error_text);
    if (trace) trace->push_back(error_text);
    return code;
  }
  start_station(platform, port, settings);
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
  if (port.driver) port.driver->close();
  port.driver.reset();
  port.connecting.reset();
  port.index = -1;
  port.lost = false;
}

bool CommPort::port_is_open() { return port.driver && port.driver->is_open(); }

namespace {
// The port's waiter, then the call's; false as soon as one gives the send up.
bool serve_waiters(Port& port, SendWaiter* waiter, int64_t stalled_ms) {
  if (port.send_waiter && !port.send_waiter->keep_waiting(stalled_ms)) return false;
  return !waiter || waiter->keep_waiting(stalled_ms);
}

// Until the queue takes c; false when the wait was given up. Nothing but the
// put itself while there is room: a character must cost no system call.
bool wait_to_put(Platform& platform, Port& port, CommPort& comm, Waiter& wait_loop, uint8_t c, SendWaiter* waiter) {
  if (port.driver->put(c)) return true;
  int64_t last_progress = platform.clock->now_ms();
  unsigned last_count = port.driver->tx_count();
  do {
    wait_loop.run_idle();
    if (termination_requested()) return false;
    const int64_t now = platform.clock->now_ms();
    const unsigned count = port.driver->tx_count();
    if (count < last_count) last_progress = now;
    last_count = count;
    if (!serve_waiters(port, waiter, now - last_progress)) return false;
    // The driver thread makes room; look again soon, or at once when text arrives.
    wait_loop.wait_until(NO_DEADLINE, {.signals = false, .poll_ms = ROOM_CHECK_MS, .wake_fd = comm.receive_wake_fd()},
                         after_first_wake());
  } while (!port.driver->put(c));
  return true;
}

// False, and noted for the operator, when the port is gone.
bool still_open(Port& port, CommPort& comm) {
  if (comm.port_is_open()) return true;
  port.unsent = true;
  return false;
}

// Until the station has room for more sent text, the waiters served
// meanwhile; false when the wait was given up or the port went.
bool wait_for_station(Platform& platform, Port& port, CommPort& comm, Waiter& wait_loop, SendWaiter* waiter) {
  int64_t last_progress = platform.clock->now_ms();
  size_t last_unsent = port.station->unsent();
  while (station_full(port)) {
    wait_loop.run_idle();
    if (termination_requested()) return false;
    serve_station(platform, port, comm);  // acknowledgements come in even without the windows
    if (!comm.port_is_open()) return false;
    const int64_t now = platform.clock->now_ms();
    const size_t unsent = port.station->unsent();
    if (unsent < last_unsent) last_progress = now;
    last_unsent = unsent;
    if (!serve_waiters(port, waiter, now - last_progress)) return false;
    if (!station_full(port)) break;
    const WaitDue LINK_TIMERS[] = {[&comm] { return comm.port_due_ms(); }};
    wait_loop.wait_until(
        NO_DEADLINE,
        {.signals = false, .poll_ms = ROOM_CHECK_MS * 5, .wake_fd = comm.receive_wake_fd(), .due = LINK_TIMERS},
        after_first_wake());
  }
  return true;
}

// In KISS mode what is sent is typed at our own TNC.
bool send_to_station(Platform& platform, Port& port, CommPort& comm, Waiter& wait_loop, std::string_view bytes,
                     SendWaiter* waiter) {
  if (!still_open(port, comm)) return false;
  if (!wait_for_station(platform, port, comm, wait_loop, waiter)) {
    still_open(port, comm);  // a port gone meanwhile is noted
    return false;
  }
  port.station->terminal_input(bytes, platform.clock->now_ms());
  port.station_put_total += bytes.size();
  station_to_modem(port, comm);
  station_to_terminal(port);
  return still_open(port, comm);
}
}  // namespace

bool CommPort::send_char(uint8_t c, SendWaiter* waiter) {
  if (c == '\r') port.mode_hint.entered(platform.clock->now_ms());
  if (port.station)
    return send_to_station(platform, port, *this, wait_loop, std::string_view(reinterpret_cast<const char*>(&c), 1),
                           waiter);
  if (!still_open(port, *this)) return false;
  if (!wait_to_put(platform, port, *this, wait_loop, c, waiter)) return false;
  return still_open(port, *this);  // lost on the way
}

bool CommPort::send_line(std::string_view text, SendWaiter* waiter) {
  port.mode_hint.entered(platform.clock->now_ms());
  if (port.station) {
    std::string line(text);
    line += '\r';
    return send_to_station(platform, port, *this, wait_loop, line, waiter);
  }
  if (!still_open(port, *this)) return false;
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line += '\r';
  // As much as there is room for in one put, so that the driver thread is
  // woken once for the line rather than for every byte; the rest waits for
  // room a character at a time.
  const auto* bytes = reinterpret_cast<const uint8_t*>(line.data());
  size_t sent = port.driver->put(bytes, static_cast<unsigned>(std::min<size_t>(line.size(), UINT32_MAX)));
  for (; sent < line.size(); ++sent)
    if (!wait_to_put(platform, port, *this, wait_loop, bytes[sent], waiter)) return false;
  return still_open(port, *this);  // lost on the way
}

// In KISS mode the counts are of the text given to the station, delivered
// once the far end has acknowledged it.
uint64_t CommPort::tx_put_total() {
  if (port.station) return port.station_put_total;
  return port.driver ? port.driver->put_total() : 0;
}
uint64_t CommPort::tx_delivered() {
  if (port.station) return port.station_put_total - std::min<uint64_t>(port.station_put_total, port.station->unsent());
  return port.driver ? port.driver->delivered() : 0;
}

uint64_t CommPort::tx_in_doubt() { return port.driver && !port.station ? port.driver->in_doubt() : 0; }

uint8_t CommPort::modem_status() { return port_is_open() ? port.driver->modem_status() : 0; }

void CommPort::set_rts(bool on) {
  if (port_is_open()) port.driver->set_rts(on);
}

void CommPort::hold_tnc(bool on) {
  if (!port_is_open()) return;
  port.driver->hold(on);
  port.driver->set_rts(!on);
}

void CommPort::discard_output() {
  port.modem_bytes.clear();
  if (port.station) port.station->discard_unsent();
  if (port_is_open()) port.driver->discard_output();
}

// In KISS mode: the text not yet acknowledged, and the frames not yet gone to
// the modem (a DISC at exit among them).
unsigned CommPort::tx_count() {
  if (!port_is_open()) return 0;
  if (port.station)
    return static_cast<unsigned>(std::min<uint64_t>(
        port.station->unsent() + port.modem_bytes.size() + port.driver->tx_count(), UINT32_MAX));
  return port.driver->tx_count();
}
unsigned CommPort::tx_size() { return port.driver ? port.driver->tx_size() : TX_QUEUE_SIZE; }

bool CommPort::tx_congested() {
  if (!port_is_open()) return false;
  if (port.station && station_full(port)) return true;
  return port.driver->tx_above(port.driver->tx_size() / 2);
}

namespace {
// The station's text, as a command-mode TNC's would have come from the driver.
size_t take_station_text(Platform& platform, Port& port, CommPort& comm, uint8_t* out, size_t max) {
  if (port.station_text_taken == port.station_text.size()) serve_station(platform, port, comm);
  const size_t n = std::min(max, port.station_text.size() - port.station_text_taken);
  memcpy(out, port.station_text.data() + port.station_text_taken, n);
  port.station_text_taken += n;
  return n;
}
}  // namespace

// A lost device's driver still hands out what it received before the loss.
int CommPort::receive_entry() {
  if (port.station) {
    uint8_t c;
    return take_station_text(platform, port, *this, &c, 1) ? c : -1;
  }
  return port.driver ? port.driver->receive() : -1;
}

size_t CommPort::receive_bytes(uint8_t* out, size_t max) {
  if (port.station) return take_station_text(platform, port, *this, out, max);
  if (!port.driver) return 0;
  size_t got = 0;
  uint8_t status;
  tell_driver_of_wait(platform, port);
  while (got < max) {
    unsigned n = port.driver->receive(out + got, static_cast<unsigned>(std::min<size_t>(max - got, UINT32_MAX)), status);
    if (n == 0) break;
    got += n;
  }
  if (got) port.mode_hint.received(std::string_view(reinterpret_cast<const char*>(out), got), platform.clock->now_ms());
  return got;
}

int CommPort::receive_wake_fd() { return port.driver ? port.driver->wake_fd() : -1; }

int CommPort::port_due_ms() {
  if (!port.station) return -1;
  int64_t due = port.station->next_deadline();
  if (const int64_t hint_due = port.mode_hint.due_ms(true); hint_due >= 0 && (due < 0 || hint_due < due)) due = hint_due;
  if (due < 0) return -1;
  return static_cast<int>(std::clamp<int64_t>(due - platform.clock->now_ms(), 0, INT32_MAX));
}

void CommPort::end_receiving() {
  // Held, the driver reads nothing more: the queue then holds the last of it.
  if (port.driver) port.driver->hold(true);
}

namespace {
void retry_later(Platform& platform, Port& port) {
  port.connecting.reset();
  port.next_retry_ms = platform.clock->now_ms() + port.retry_delay_ms;
  port.retry_delay_ms = std::min(port.retry_delay_ms * 2, RECONNECT_MAX_DELAY_MS);
}

// The lookup, the connect and the telnet greeting run while the main loop
// goes on, a few milliseconds of each pass.
PortEvent reconnect(Platform& platform, Port& port, Settings& settings, Waiter& wait_loop) {
  const int64_t now = platform.clock->now_ms();
  std::string why;
  if (!port.connecting) {
    if (now < port.next_retry_ms) return PortEvent::NONE;
    // No ESC here: keys typed meanwhile are the operator's.
    auto device = std::make_unique<NetworkDevice>(make_system_resolver(), nullptr);
    if (!device->begin_connect(port.device, why)) {
      retry_later(platform, port);
      return PortEvent::NONE;
    }
    port.connecting = std::move(device);
    port.connect_started_ms = now;
  }
  switch (port.connecting->connect_progress(RECONNECT_STEP_MS, why)) {
    case NetworkDevice::Progress::WAITING:
      if (now - port.connect_started_ms >= CONNECT_DEADLINE_MS) retry_later(platform, port);
      return PortEvent::NONE;
    case NetworkDevice::Progress::FAILED:
      retry_later(platform, port);
      return PortEvent::NONE;
    case NetworkDevice::Progress::READY: break;
  }
  if (attach_driver(platform, port, settings, wait_loop, port.index, port.device, port.speed, why,
                    std::move(port.connecting)) != PORT_OK) {
    retry_later(platform, port);
    return PortEvent::NONE;
  }
  return PortEvent::BACK;
}
}  // namespace

void CommPort::read_port_directly(bool on) {
  if (port.driver) port.driver->read_directly(on);
}

PortEvent CommPort::port_check(std::string& reason) {
  if (port.driver && port.driver->take_lost(reason)) {
    // Index, speed and device stay: they are what comes back.
    port.driver.reset();
    port.lost = true;
    port.next_retry_ms = platform.clock->now_ms() + REOPEN_INTERVAL_MS;
    port.retry_delay_ms = 2 * REOPEN_INTERVAL_MS;
    return PortEvent::LOST;
  }
  if (port.lost && is_device_url(port.device)) return reconnect(platform, port, settings, wait_loop);
  if (!port.lost || platform.clock->now_ms() < port.next_retry_ms) return PortEvent::NONE;
  port.next_retry_ms = platform.clock->now_ms() + REOPEN_INTERVAL_MS;
  std::string ignored;
  if (attach_driver(platform, port, settings, wait_loop, port.index, port.device, port.speed, ignored) !=
      PORT_OK)
    return PortEvent::NONE;
  return PortEvent::BACK;
}

bool CommPort::take_unsent() {
  bool unsent = port.unsent;
  port.unsent = false;
  return unsent;
}

std::string_view CommPort::take_mode_hint() {
  return port.mode_hint.take_hint(port.station != nullptr, platform.clock->now_ms());
}
