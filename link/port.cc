#include "link/port.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "config/program.h"
#include "config/settings.h"
#include "link/device_url.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "platform/waits.h"
#include "screen/notices.h"
#include "screen/receive.h"

Port port;

namespace {
DeviceFactory device_factory = make_tty_device;
SendWaitHook send_wait_hook;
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

void set_error_text(PortResult code, char* error_text, size_t size) {
  if (!error_text || size == 0) return;
  error_text[0] = '\0';
  for (const auto& e : ERROR_TEXTS)
    if (e.code == code) snprintf(error_text, size, "%s", e.text);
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

// ESC gives a connection up; so does a program asked to end. Before the
// windows stand, a slow connection says so.
NetworkDevice::GiveUp connect_give_up(const std::string& path) {
  return [path, started = platform.clock->now_ms(), told = false]() mutable {
    service_signals();
    if (termination_requested()) return true;
    if (!told && !program.window_mode && platform.clock->now_ms() - started >= CONNECT_NOTICE_MS) {
      platform.console->print("Connecting to " + path + "\nPress ESC to abort now.\n");
      platform.console->flush();
      told = true;
    }
    return platform.keyboard && platform.keyboard->take_key() == keys::ESC;
  };
}

std::unique_ptr<SerialDevice> make_device(const std::string& path) {
  if (is_device_url(path)) return std::make_unique<NetworkDevice>(make_system_resolver(), connect_give_up(path));
  return device_factory();
}

// A driver on the device at path; on success it becomes the port's.
PortResult attach_driver(int index, const std::string& path, long speed, std::string& reason,
                         std::unique_ptr<SerialDevice> device = nullptr) {
  auto driver = std::make_unique<SerialDriver>(device ? std::move(device) : make_device(path));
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

void set_device_factory(DeviceFactory factory) { device_factory = factory; }

PortResult open_comm_port(int portnum, long speed, char* error_text, size_t error_size) {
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
    set_error_text(code, error_text, error_size);
    trace_pause(error_text);
    return code;
  }
  // The driver has raised DTR and RTS, set bi-directional hardware flow control
  // and queues a status byte behind every received byte; the steps are still
  // announced in trace mode, in their order.
  trace_pause("Comm port opened ok....init_clock() next");
  trace_pause("init_clock() ok.  now raising DTR and RTS");
  trace_pause(flow_trace_text(settings.FLOW, path));
  trace_pause("now calling set_que_status(ON,&Port)");
  trace_pause("now returning from open_comm_port()");
  return PORT_OK;
}

PortResult set_port_speed(long speed, char* error_text, size_t error_size) {
  if (!port.driver) {
    set_error_text(PORT_NO_DEVICE, error_text, error_size);
    return PORT_NO_DEVICE;
  }
  auto code = static_cast<PortResult>(port.driver->set_speed(speed));
  if (code != PORT_OK) {
    set_error_text(code, error_text, error_size);
    return code;
  }
  port.speed = speed;
  return PORT_OK;
}

void close_comm_port() {
  if (port.driver) port.driver->close();
  port.driver.reset();
  port.connecting.reset();
  port.index = -1;
  port.lost = false;
}

bool port_is_open() { return port.driver && port.driver->is_open(); }

void set_send_wait_hook(SendWaitHook hook) { send_wait_hook = std::move(hook); }

namespace {
// While the windows stand, received text is shown as the main loop would show
// it; afterwards (the exit's command file) it is of no use to anyone.
void show_received() {
  if (!program.window_mode) return;
  for (int entry; (entry = receive_entry()) >= 0;) receive_char(entry);
}

// Until the queue takes c; false when the wait was given up. Nothing but the
// put itself while there is room: a character must cost no system call.
bool wait_to_put(uint8_t c) {
  if (port.driver->put(c)) return true;
  int64_t last_progress = platform.clock->now_ms();
  unsigned last_count = port.driver->tx_count();
  do {
    run_idle();
    if (termination_requested()) return false;
    show_received();
    const int64_t now = platform.clock->now_ms();
    const unsigned count = port.driver->tx_count();
    if (count < last_count) last_progress = now;
    last_count = count;
    if (send_wait_hook) {
      // A copy: the hook may install another one while it runs.
      SendWaitHook hook = send_wait_hook;
      if (!hook(now - last_progress)) return false;
    }
    // The driver thread makes room; look again soon, or at once when text arrives.
    wait_for_input(ROOM_CHECK_MS, receive_wake_fd());
  } while (!port.driver->put(c));
  return true;
}

// False, and noted for the operator, when the port is gone.
bool still_open() {
  if (port_is_open()) return true;
  port.unsent = true;
  return false;
}
}  // namespace

bool send_char(uint8_t c) {
  if (!still_open()) return false;
  if (!wait_to_put(c)) return false;
  return still_open();  // lost on the way
}

bool send_line(std::string_view text) {
  if (!still_open()) return false;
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
    if (!wait_to_put(bytes[sent])) return false;
  return still_open();  // lost on the way
}

uint64_t tx_put_total() { return port.driver ? port.driver->put_total() : 0; }
uint64_t tx_delivered() { return port.driver ? port.driver->delivered() : 0; }

uint8_t modem_status() { return port_is_open() ? port.driver->modem_status() : 0; }

void set_rts(bool on) {
  if (port_is_open()) port.driver->set_rts(on);
}

void hold_tnc(bool on) {
  if (!port_is_open()) return;
  port.driver->hold(on);
  port.driver->set_rts(!on);
}

void discard_output() {
  if (port_is_open()) port.driver->discard_output();
}

unsigned tx_count() { return port_is_open() ? port.driver->tx_count() : 0; }
unsigned tx_size() { return port.driver ? port.driver->tx_size() : TX_QUEUE_SIZE; }

bool tx_congested() { return port_is_open() && port.driver->tx_above(port.driver->tx_size() / 2); }

// A lost device's driver still hands out what it received before the loss.
int receive_entry() { return port.driver ? port.driver->receive() : -1; }

size_t receive_bytes(uint8_t* out, size_t max) {
  if (!port.driver) return 0;
  size_t got = 0;
  uint8_t status;
  while (got < max) {
    unsigned n = port.driver->receive(out + got, static_cast<unsigned>(std::min<size_t>(max - got, UINT32_MAX)), status);
    if (n == 0) break;
    got += n;
  }
  return got;
}

int receive_wake_fd() { return port.driver ? port.driver->wake_fd() : -1; }

void receive_rest() {
  if (!port.driver) return;
  // Held, the driver reads nothing more: the queue then holds the last of it.
  port.driver->hold(true);
  uint8_t text[4096];
  while (size_t n = receive_bytes(text, sizeof text))
    receive_text(std::string_view(reinterpret_cast<const char*>(text), n), false);
}

namespace {
void retry_later() {
  port.connecting.reset();
  port.next_retry_ms = platform.clock->now_ms() + port.retry_delay_ms;
  port.retry_delay_ms = std::min(port.retry_delay_ms * 2, RECONNECT_MAX_DELAY_MS);
}

// The lookup, the connect and the telnet greeting run while the main loop
// goes on, a few milliseconds of each pass.
PortEvent reconnect() {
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
    case NetworkDevice::Progress::FAILED: retry_later(); return PortEvent::NONE;
    case NetworkDevice::Progress::READY: break;
  }
  if (attach_driver(port.index, port.device, port.speed, why, std::move(port.connecting)) != PORT_OK) {
    retry_later();
    return PortEvent::NONE;
  }
  return PortEvent::BACK;
}
}  // namespace

PortEvent port_check(std::string& reason) {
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
  if (attach_driver(port.index, port.device, port.speed, ignored) != PORT_OK) return PortEvent::NONE;
  return PortEvent::BACK;
}

bool take_unsent() {
  bool unsent = port.unsent;
  port.unsent = false;
  return unsent;
}
