// A serial device for tests that plays what a pseudo-terminal cannot: modem
// lines, a 16550A, line errors, a kernel output queue that drains only when
// told, a device that vanishes. Its fd() is a real socket that polls readable
// while there is something to read and not writable while output is held, so
// the driver thread runs against it unchanged. All calls are thread-safe.
#pragma once
#include <deque>
#include <mutex>
#include <string>

#include "platform/serial.h"

class FakeSerialDevice : public SerialDevice {
 public:
  FakeSerialDevice();
  ~FakeSerialDevice() override;

  int open(std::string_view path, std::string& reason) override;
  void close() override;
  bool set_flow(FlowControl flow) override;
  bool set_speed(long speed) override;
  int fd() const override { return line_; }
  int read(uint8_t* buf, int n, std::string& reason) override;
  int write(const uint8_t* buf, int n, std::string& reason) override;
  int output_pending() override;
  void discard_output() override;
  uint8_t modem_status() override;
  void set_rts(bool on) override;
  void set_dtr(bool on) override;
  UartType uart_type() override;
  uint8_t line_errors() override;

  // The test's side of the line.
  void fail_open(std::string reason);       // the next opens fail with this reason
  void deliver(std::string_view bytes);     // the TNC sends
  void lose(std::string reason);            // reads and writes fail from now on
  void set_modem(uint8_t msr);              // MSR_* bits; CTS and DSR high at start
  void set_uart(UartType type);             // U16550A at start
  void add_line_errors(uint8_t bits);       // reported by the next line_errors()
  // While false (or while CTS is low), written bytes stay in the output queue
  // until drain(). The queue takes at most `capacity` bytes.
  void set_output_drains(bool on);
  void set_output_capacity(int capacity);
  void drain(int n);

  std::string sent();      // bytes that left the output queue, in order
  int pending_input();     // delivered bytes not yet read
  bool is_open();
  bool rts();
  bool dtr();
  int line_drops();        // times DTR and RTS both went down since open
  long speed();            // last speed accepted, 0 before any
  std::string path();
  FlowControl flow();      // as last set; RTSCTS at start

 private:
  void update_locked();
  void move_output_locked(size_t n);
  bool flowing_locked() const;  // output leaves the queue by itself

  std::mutex mu_;
  int line_ = -1;  // fd(): the driver's end of a socket pair
  int far_ = -1;   // ours: sends a token while reading would find something
  bool token_ = false;
  bool held_ = false;  // line_ filled up so that it polls not writable
  std::string open_failure_;
  std::string lost_;
  std::deque<uint8_t> input_;
  std::deque<uint8_t> output_;
  std::string sent_;
  std::string path_;
  bool open_ = false, rts_ = false, dtr_ = false, drains_ = true;
  int capacity_ = 4096;
  int dtr_drops_ = 0, rts_drops_ = 0;
  uint8_t msr_ = MSR_CTS | MSR_DSR;
  uint8_t errors_ = 0;
  UartType uart_ = UartType::U16550A;
  FlowControl flow_ = FlowControl::RTSCTS;
  long speed_ = 0;
};
