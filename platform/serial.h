// The serial driver: a device, a thread standing where the interrupt service
// stands, and two single-producer/single-consumer rings between it and the
// program thread.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Modem status register bits.
constexpr uint8_t MSR_CTS = 0x10;
constexpr uint8_t MSR_DSR = 0x20;
constexpr uint8_t MSR_RI = 0x40;
constexpr uint8_t MSR_DCD = 0x80;

// NONE: no UART of the kind that has (or lacks) a FIFO, as a pty or a USB adapter.
enum class UartType : uint16_t { NONE = 0, U8250 = 1, U16450 = 2, U16550A = 3 };

// How the line is held off: the RTS/CTS lines, nothing (three-wire cables),
// or XON/XOFF characters sent and obeyed by the kernel.
enum class FlowControl : uint8_t { RTSCTS, NONE, XONXOFF };

// The fastest line: a UART's base rate, at divisor 1. Every speed check
// (settings, command line, ALT-P, the devices) stops here.
constexpr long SERIAL_MAX_SPEED = 115200;

// Results of SerialDriver::open and set_speed.
constexpr int SERIAL_OK = 0;
constexpr int SERIAL_NO_DEVICE = -1;
constexpr int SERIAL_NO_RX_QUEUE = -2;
constexpr int SERIAL_NO_TX_QUEUE = -3;
constexpr int SERIAL_BAD_SPEED = -4;

// What the driver needs of a device: a tty through termios, or a test fake.
// write comes from the driver thread only, read and line_errors from whichever
// thread reads (the driver's, or the program's while it reads itself); modem_status,
// output_pending, set_rts and set_speed may come from either thread at once
// (plain ioctls on a tty). open and close come while no driver thread runs.
class SerialDevice {
 public:
  virtual ~SerialDevice() = default;
  // Opens exclusively, raw 8N1 with RTS/CTS, DTR and RTS raised. 0, or -1 with
  // the system's reason ("Permission denied", "Device or resource busy", ...).
  virtual int open(std::string_view path, std::string& reason) = 0;
  virtual void close() = 0;
  // Switches the open line's flow control. False when the system refuses.
  virtual bool set_flow(FlowControl flow) = 0;
  // The line at 115200 / (115200 / speed) bit/s. False when the speed is refused.
  virtual bool set_speed(long speed) = 0;
  virtual int fd() const = 0;  // pollable for reading and writing
  // Bytes read (>0), 0 when none waits, -1 when the device is gone (reason set).
  virtual int read(uint8_t* buf, int n, std::string& reason) = 0;
  // Bytes written (>=0), -1 when the device is gone (reason set).
  virtual int write(const uint8_t* buf, int n, std::string& reason) = 0;
  virtual int output_pending() = 0;  // bytes still in the kernel's output queue
  virtual void discard_output() = 0;  // drops the kernel's output queue unsent
  virtual uint8_t modem_status() = 0;  // MSR_* bits
  virtual void set_rts(bool on) = 0;
  virtual void set_dtr(bool on) = 0;
  virtual UartType uart_type() = 0;
  virtual uint8_t line_errors() = 0;  // overrun/parity/framing/break since last call, bits 0-3
};

std::unique_ptr<SerialDevice> make_tty_device();

// Thread use: every member is called from the one program thread; the driver
// thread it starts touches the device and the rings only.
//
// Once the device is lost (or before open, or after close) the driver takes
// nothing: put() discards the byte and returns true, so a loop waiting for
// room never hangs; tx_count() is 0; receive() still hands out what arrived
// before the loss, until take_lost() closes the driver.
class SerialDriver {
 public:
  explicit SerialDriver(std::unique_ptr<SerialDevice> device);
  ~SerialDriver();
  SerialDriver(const SerialDriver&) = delete;
  SerialDriver& operator=(const SerialDriver&) = delete;

  // Queue sizes in bytes (odd sizes rounded up). Returns SERIAL_* with reason
  // holding the system's words for SERIAL_NO_DEVICE.
  int open(std::string_view path, long speed, int rx_size, int tx_size, std::string& reason,
           FlowControl flow = FlowControl::RTSCTS);
  void close();  // whatever is still queued is dropped
  bool is_open() const;  // false once the device is lost
  // SERIAL_OK, SERIAL_BAD_SPEED, or SERIAL_NO_DEVICE when not open. A new
  // setting drops DTR and RTS for a moment, as reprogramming a UART does.
  int set_speed(long speed);

  // Receive entry: byte in the low 8 bits, its status byte in the high 8 bits;
  // -1 when the queue is empty.
  int receive();
  // Up to max received bytes that share one status byte, in order; 0 when the
  // queue is empty. Line errors come with the first byte of their read only.
  unsigned receive(uint8_t* out, unsigned max, uint8_t& status);
  // False when the transmit queue is full (size - 1 bytes).
  bool put(uint8_t c);
  // As many of the n bytes as the transmit queue has room for, in order; how
  // many. The thread is woken once for them all.
  unsigned put(const uint8_t* bytes, unsigned n);
  unsigned tx_count() const;  // queued plus still in the kernel's output queue
  // Drops every byte not yet sent, queued or in the kernel's output queue, and
  // returns once they are gone; later put()s go out as ever.
  void discard_output();
  // tx_count() > limit, asking the device only when the bytes put since it was
  // last asked could have taken the count over the limit: bytes only leave.
  // When it is, wake_fd() turns readable once the queue has drained to half.
  bool tx_above(unsigned limit) const;
  unsigned tx_size() const;
  unsigned rx_count() const;  // bytes in use, a 3-byte header per device read included
  unsigned rx_size() const;
  uint8_t modem_status();
  void set_rts(bool on);
  // While held the driver reads nothing from the device, so the line's RTS/CTS
  // handshake holds the sender off once the kernel's buffer is full; nothing is
  // lost. Sending goes on. Released, reading resumes at once. Once hold(true)
  // returns, nothing more is taken from the device: what receive() hands out
  // from then on is all the driver ever took.
  void hold(bool on);
  bool fifo_enabled() const;
  UartType uart_type() const;
  // Readable while received entries wait, and once the device is lost; the
  // program thread polls it. The same descriptor for the driver's whole life,
  // except while the program reads the device itself (below).
  int wake_fd() const;
  // On: once the thread has let go of the device, receive() takes what the
  // queue still holds and then reads the device itself, and wake_fd() is the
  // device: a byte on its way to the screen passes no second thread. For the
  // main loop, which takes text at once; turned off before the program is held
  // elsewhere (a pop-up, a sound), so that the thread reads meanwhile.
  void read_directly(bool on);
  // Before receive(): whether the last wait found wake_fd() not readable, and
  // that wait's number (Clock::wait_count(); 0: each call a wait of its own).
  // While reading itself the program then leaves the device alone, so that an
  // idle line costs no failing read, nor a second pass after the same wait.
  void waited(bool quiet, uint64_t wait = 0);
  // True once after the device went away (read gave EIO or end of file) and
  // every entry received before has been taken; the driver is then closed and
  // reason tells why.
  bool take_lost(std::string& reason);
  // Counters for the curious: bytes put() discarded because the driver was not
  // open or the device was lost. (Received bytes are never dropped: the thread
  // reads no more than the receive queue can hold.)
  unsigned long dropped() const;
  // Bytes put() has queued since open, and of them those the device has
  // taken and not given up to a discard: what went to the line, or is on its
  // way there. Once the device is lost or a discard has returned, bytes
  // between the two never go out.
  uint64_t put_total() const;
  uint64_t delivered() const;
  // Of the bytes the last discard took from delivered(), those the device
  // could not call back (a network connection's queue): they may go out yet.
  uint64_t in_doubt() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
