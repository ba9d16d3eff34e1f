#include "link/port.h"

#include <cstdio>
#include <cstring>

#include "config/settings.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "screen/notices.h"
#include "session/program.h"

Port port;

namespace {
DeviceFactory device_factory = make_tty_device;

struct ErrorText {
  int code;
  const char* text;
};
constexpr ErrorText ERROR_TEXTS[] = {
    {-1, "Cannot access device"},
    {-2, "Could not allocate receive queue"},
    {-3, "Could not allocate transmit queue"},
    {-4, "Invalid comm parameter:  baud"},
    {-5, "Invalid channel (COM1-4)"},
};

void set_error_text(int code, char* error_text, size_t size) {
  if (!error_text || size == 0) return;
  error_text[0] = '\0';
  for (const auto& e : ERROR_TEXTS)
    if (e.code == code) snprintf(error_text, size, "%s", e.text);
}

void trace_pause(const char* message) {
  if (program.trace) press_any_key(message);
}

std::string failure_detail(const std::string& path, const std::string& reason) {
  std::string detail = path + ": " + reason;
  if (reason.find("ermission") != std::string::npos)
    detail += " (is your user in the dialout group?)";
  return detail;
}

constexpr int REOPEN_INTERVAL_MS = 1000;

// A driver on the device at path; on success it becomes the port's.
int attach_driver(int index, const std::string& path, long speed, std::string& reason) {
  auto driver = std::make_unique<SerialDriver>(device_factory());
  int code = driver->open(path, speed, RX_QUEUE_SIZE, TX_QUEUE_SIZE, reason);
  if (code != SERIAL_OK) return code;
  port.driver = std::move(driver);
  port.index = index;
  port.speed = speed;
  port.device = path;
  port.uart = port.driver->uart_type();
  port.fifo_enabled = port.driver->fifo_enabled();
  port.lost = false;
  return SERIAL_OK;
}
}  // namespace

void set_device_factory(DeviceFactory factory) { device_factory = factory; }

int open_comm_port(int portnum, long speed, char* error_text, size_t error_size) {
  int code = SERIAL_OK;
  std::string reason;
  std::string path;
  port.detail.clear();
  if (portnum < 1 || portnum > 4) {
    code = -5;
  } else {
    path = settings.COMDEVICE[portnum - 1];
    code = attach_driver(portnum - 1, path, speed, reason);
    if (code == SERIAL_NO_DEVICE) port.detail = failure_detail(path, reason);
  }
  if (code != SERIAL_OK) {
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
  return 0;
}

int set_port_speed(long speed, char* error_text, size_t error_size) {
  if (!port.driver) {
    set_error_text(-1, error_text, error_size);
    return -1;
  }
  int code = port.driver->set_speed(speed);
  if (code != SERIAL_OK) {
    set_error_text(code, error_text, error_size);
    return code;
  }
  port.speed = speed;
  return 0;
}

void close_comm_port() {
  if (port.driver) port.driver->close();
  port.driver.reset();
  port.index = -1;
  port.lost = false;
}

bool port_is_open() { return port.driver && port.driver->is_open(); }

void send_char(uint8_t c) {
  // The driver thread makes room; wait for it without burning the processor.
  while (!try_send_char(c)) {
    if (termination_requested()) return;
    platform.clock->sleep_ms(1);
  }
}

bool try_send_char(uint8_t c) {
  if (!port_is_open()) {
    port.unsent = true;
    return true;
  }
  if (!port.driver->put(c)) return false;
  if (!port.driver->is_open()) port.unsent = true;  // lost on the way
  return true;
}

void send_line(std::string_view text) {
  for (char c : text) send_char(static_cast<uint8_t>(c));
  send_char(0x0D);
}

uint8_t modem_status() { return port_is_open() ? port.driver->modem_status() : 0; }

void set_rts(bool on) {
  if (port_is_open()) port.driver->set_rts(on);
}

unsigned tx_count() { return port_is_open() ? port.driver->tx_count() : 0; }
unsigned tx_size() { return port.driver ? port.driver->tx_size() : TX_QUEUE_SIZE; }

// A lost device's driver still hands out what it received before the loss.
int receive_entry() { return port.driver ? port.driver->receive() : -1; }

int receive_wake_fd() { return port.driver ? port.driver->wake_fd() : -1; }

void port_check() {
  std::string reason;
  if (port.driver && port.driver->take_lost(reason)) {
    // Index, speed and device stay: they are what comes back.
    port.driver.reset();
    port.lost = true;
    port.next_retry_ms = platform.clock->now_ms() + REOPEN_INTERVAL_MS;
    char line1[120];
    snprintf(line1, sizeof line1, "COM%d (%s) is gone:", port.index + 1, port.device.c_str());
    timed_notice({line1, reason, "It will be reopened when it comes back."}, 60);
    return;
  }
  if (!port.lost || platform.clock->now_ms() < port.next_retry_ms) return;
  port.next_retry_ms = platform.clock->now_ms() + REOPEN_INTERVAL_MS;
  if (attach_driver(port.index, port.device, port.speed, reason) != SERIAL_OK) return;
  char line1[120];
  snprintf(line1, sizeof line1, "COM%d (%s) is back.", port.index + 1, port.device.c_str());
  timed_notice({line1}, 40);
}

void report_unsent() {
  if (!port.unsent) return;
  port.unsent = false;
  char line[120];
  if (port.lost)
    snprintf(line, sizeof line, "COM%d (%s) is gone:", port.index + 1, port.device.c_str());
  else
    snprintf(line, sizeof line, "No serial port is open:");
  timed_notice({line, "nothing was sent to the TNC."}, 40);
}
