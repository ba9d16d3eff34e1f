// The serial session with the TNC: open, speed, close, and the only ways
// anything reaches it (send_char, send_line).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/serial.h"

constexpr int RX_QUEUE_SIZE = 8192;
constexpr int TX_QUEUE_SIZE = 8192;

struct Port {
  int index = -1;  // 0-3 for COM1-COM4 while open
  long speed = 0;
  UartType uart = UartType::NONE;
  bool fifo_enabled = false;
  std::unique_ptr<SerialDriver> driver;
  std::string device;  // path the port was opened on
  std::string detail;  // device path and the system's reason of the last failed open

  // A port that went away during the session, to be reopened when it returns.
  bool lost = false;
  int64_t next_retry_ms = 0;
  // Something was to be sent while no port was open; the operator must hear of it.
  bool unsent = false;
};

extern Port port;

using DeviceFactory = std::unique_ptr<SerialDevice> (*)();
// Tests replace the tty device with a fake.
void set_device_factory(DeviceFactory factory);

// 0, or -1 ... -5 with the matching text in error_text (at least 34 bytes).
int open_comm_port(int portnum, long speed, char* error_text, size_t error_size);
int set_port_speed(long speed, char* error_text, size_t error_size);
void close_comm_port();
bool port_is_open();

void send_char(uint8_t c);
// Queues c when the transmit queue has room; false (c not taken) when it is full.
bool try_send_char(uint8_t c);
void send_line(std::string_view text);

uint8_t modem_status();  // MSR_CTS, MSR_DSR
void set_rts(bool on);
unsigned tx_count();
unsigned tx_size();
// A received entry (byte | status << 8), or -1.
int receive_entry();
// Readable while received entries wait; -1 when no port is open.
int receive_wake_fd();

// Notices a port that went away and reopens it when it comes back; called by
// the main loop on every pass.
void port_check();
// Tells the operator, once, when text could not be sent because no port is open.
void report_unsent();
