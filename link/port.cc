#include "link/port.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "config/program.h"
#include "config/settings.h"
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

// A driver on the device at path; on success it becomes the port's.
PortResult attach_driver(int index, const std::string& path, long speed, std::string& reason) {
  auto driver = std::make_unique<SerialDriver>(device_factory());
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
  trace_pause("now setting bi-directional hardware flow");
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
}  // namespace

bool send_char(uint8_t c) {
  if (!port_is_open()) {
    port.unsent = true;
    return true;
  }
  if (!wait_to_put(c)) return false;
  if (!port.driver->is_open()) port.unsent = true;  // lost on the way
  return true;
}

bool send_line(std::string_view text) {
  if (!port_is_open()) {
    port.unsent = true;
    return true;
  }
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
  if (!port.driver->is_open()) port.unsent = true;  // lost on the way
  return true;
}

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
  port.driver->waited(platform.clock->last_wait_quiet());
  while (got < max) {
    unsigned n = port.driver->receive(out + got, static_cast<unsigned>(std::min<size_t>(max - got, UINT32_MAX)), status);
    if (n == 0) break;
    got += n;
  }
  return got;
}

int receive_wake_fd() { return port.driver ? port.driver->wake_fd() : -1; }

void read_port_directly(bool on) {
  if (port.driver) port.driver->read_directly(on);
}



PortEvent port_check(std::string& reason) {
  if (port.driver && port.driver->take_lost(reason)) {
    // Index, speed and device stay: they are what comes back.
    port.driver.reset();
    port.lost = true;
    port.next_retry_ms = platform.clock->now_ms() + REOPEN_INTERVAL_MS;
    return PortEvent::LOST;
  }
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
