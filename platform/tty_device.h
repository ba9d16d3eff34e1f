// The serial device over a Linux tty: termios, the modem-control ioctls and
// the serial driver's counters.
#pragma once
#include <string>
#include <string_view>

#include "platform/device_calls.h"
#include "platform/serial.h"

// The UART divisor for a speed (115200 / speed), 0 when the speed is refused
// (below 1 or above 115200).
int speed_divisor(long speed);
// The rate the line really runs at: 115200 / divisor, 0 when refused.
long line_rate(long speed);

// termios2 with BOTHER, for rates without a Bxxx constant. Kept in a file of
// their own because <asm/termbits.h> and <termios.h> cannot meet.
bool set_exact_rate(int fd, long rate);
long read_exact_rate(int fd);  // output rate as the kernel holds it, 0 on failure

// The UART behind a port from what TIOCGSERIAL says of it (kernel PORT_ type,
// I/O base, memory-mapped registers, interrupt); NONE for a USB adapter and
// for types other than 8250, 16450 and 16550A.
UartType uart_of_serial_info(int type, unsigned long io_base, bool memory_mapped, int irq);

class TtyDevice : public SerialDevice {
 public:
  // Tests hand in a stand-in for ioctl(2).
  explicit TtyDevice(IoctlFunction ioctl_call = system_ioctl) : calls_(ioctl_call) {}
  ~TtyDevice() override { close(); }
  TtyDevice(const TtyDevice&) = delete;
  TtyDevice& operator=(const TtyDevice&) = delete;

  int open(std::string_view path, std::string& reason) override;
  void close() override;
  bool set_flow(FlowControl flow) override;
  bool set_speed(long speed) override;
  int fd() const override { return fd_; }
  int read(uint8_t* buf, int n, std::string& reason) override;
  int write(const uint8_t* buf, int n, std::string& reason) override;
  int output_pending() override;
  void discard_output() override;
  uint8_t modem_status() override;
  void set_rts(bool on) override;
  void set_dtr(bool on) override;
  UartType uart_type() override;
  uint8_t line_errors() override;

 private:
  int fd_ = -1;
  DeviceCalls calls_;  // on fd_
  // The driver's error counters at the last line_errors() call.
  struct Counts {
    int overrun = 0, parity = 0, frame = 0, brk = 0;
  };
  bool have_counts_ = false;
  Counts counts_;
};
