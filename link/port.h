// The serial session with the TNC: open, speed, close, and the only ways
// anything reaches it (send_char, send_line).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "link/kiss_capture.h"
#include "link/network_device.h"
#include "link/tnc_side.h"
#include "platform/serial.h"
#include "tnc/mode_hint.h"
#include "wait/wait.h"

class Waiter;
struct Platform;
struct Port;
struct Settings;

// Received text waits here for the program: room for a second of a 115200 bit/s
// line and for the driver's largest reads, held off at 90 % full.
constexpr int RX_QUEUE_SIZE = 65536;
constexpr int TX_QUEUE_SIZE = 8192;

// What a send does while it waits for the TNC to take more: the program
// above serves what must go on meanwhile, and may give the send up.
class SendWaiter {
 public:
  virtual ~SendWaiter() = default;
  // Once a pass of a waiting send, with the milliseconds since the queue (or
  // our own TNC) last took anything; false gives the send up.
  virtual bool keep_waiting(int64_t stalled_ms) = 0;
  // The same for a send without a waiter of its own (typed text): the keys
  // are then the port's waiter's to look at.
  virtual bool keep_waiting_alone(int64_t stalled_ms) { return keep_waiting(stalled_ms); }
};

// Where the port gets the device of a tty path; tests put a fake in its place.
// socket:// and rfc2217:// URLs always get a NetworkDevice.
using DeviceFactory = std::unique_ptr<SerialDevice> (*)();

// What a connection to a port on the network does while it is being made:
// the program above says what it likes, and may give it up.
class ConnectWaiter {
 public:
  virtual ~ConnectWaiter() = default;
  // Once, when the connection has taken a while: the operator may hear of it.
  virtual void connecting_slowly(std::string_view path) = 0;
  // Asked on every pass while it is being made; true gives it up.
  virtual bool give_up_connecting() = 0;
};

// What port_check found; the session tells the operator.
enum class PortEvent { NONE, LOST, BACK };

// A send to the window the operator stands in.
constexpr int TYPED_WINDOW = -1;

struct Port {
  // Asked at every open and reopen of a tty path.
  DeviceFactory device_factory = make_tty_device;
  // Served on every pass of every waiting send (received text is still taken
  // then: the TNC may wait for us to take its text before it takes ours); set
  // by start-up, none before.
  SendWaiter* send_waiter = nullptr;
  // Asked while a connection is being made; none: only an ending program gives it up.
  ConnectWaiter* connect_waiter = nullptr;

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
  // A port on the network comes back through a connection made in the
  // background, retried less and less often while the far end stays away.
  std::unique_ptr<NetworkDevice> connecting;
  int64_t connect_started_ms = 0;
  int retry_delay_ms = 0;
  // Something was to be sent while no port was open; the operator must hear of it.
  bool unsent = false;

  // What is sent goes to the TNC side and its text comes from it: the
  // command-mode TNC's bytes on the line, or, with TNC KISS, our own TNC in
  // front of a KISS modem, the driver carrying only KISS bytes. Our own
  // outlives a lost port: its links time out by themselves, or go on once
  // the port is back.
  std::unique_ptr<TncSide> tnc;
  TncMode tnc_mode = TncMode::COMMAND;
  // What checks found while the program could not say so (a pop-up stood),
  // in order, for the main loop's next looks: lost, then back.
  struct PendingEvent {
    PortEvent event;
    std::string reason;
  };
  std::vector<PendingEvent> pending_events;
  // A send is waiting for room: the port is looked at by it alone.
  bool sending = false;
  // Where a send that names no window goes: the window shown (0 until streams).
  int typed_window = 0;

  // What the TNC sends, in either mode, tells whether it speaks the mode set.
  tnc::ModeHint mode_hint;
  // The capture of our own TNC's frames (--capture, CAPTURE), from the
  // start-up on; the TNC side keeps its frames for it.
  std::unique_ptr<KissCapture> capture;
};

// The driver reads the device itself only after a wait that found it
// readable, once that wait: an empty read is a system call for nothing.
void tell_driver_of_wait(Platform& platform, SerialDriver& driver);

// The start-up trace's line for the handshake being set on device.
const char* flow_trace_text(FlowControl flow, std::string_view device);

// What opening the port or changing its speed came to; the negative values are
// those of the serial driver, and the channel check's own.
enum PortResult : int {
  PORT_OK = SERIAL_OK,
  PORT_NO_DEVICE = SERIAL_NO_DEVICE,      // "Cannot access device"
  PORT_NO_RX_QUEUE = SERIAL_NO_RX_QUEUE,  // "Could not allocate receive queue"
  PORT_NO_TX_QUEUE = SERIAL_NO_TX_QUEUE,  // "Could not allocate transmit queue"
  PORT_BAD_SPEED = SERIAL_BAD_SPEED,      // "Invalid comm parameter:  baud"
  PORT_BAD_CHANNEL = -5,                  // "Invalid channel (COM1-4)"
};

// The port served by every wait (lent with LentWaitService): our own TNC's
// frames and timers, a network port's reconnection.
class CommPort : public WaitService {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  CommPort(Platform& platform, Port& port, Settings& settings, Waiter& wait_loop)
      : platform(platform), port(port), settings(settings), wait_loop(wait_loop) {}
  // Opens COM portnum (1-4) on its COMDEVICE at speed; on failure error_text is
  // the code's text and port.detail the device with the system's reason.
  // With trace, the steps taken are added to it for trace mode to show, in their order.
  PortResult open_comm_port(int portnum, long speed, std::string& error_text,
                            std::vector<std::string>* trace = nullptr);
  // A new speed for the open port; on failure error_text as for open_comm_port.
  PortResult set_port_speed(long speed, std::string& error_text);
  // Closes the port; queued bytes are dropped.
  void close_comm_port();
  // True while a port is open and its device still there.
  bool port_is_open();
  // One byte, or a text and a carriage return, to the TNC. Both wait while the
  // transmit queue is full, the clock and Ctrl-Break running, the call's own
  // waiter (when given) and then the port's served on every pass.
  // False when not all of it is queued: the wait was given up (by a waiter, or
  // an ending program), or there is no port or it went on the way, which is
  // noted for the operator (take_unsent).
  // window: the window typed at (0, or a stream's once windows are open);
  // TYPED_WINDOW, the one the operator stands in (type_at).
  bool send_char(uint8_t c, SendWaiter* waiter = nullptr, int window = TYPED_WINDOW);
  bool send_line(std::string_view text, SendWaiter* waiter = nullptr, int window = TYPED_WINDOW);
  // The window the operator's keys, function keys and files now go to.
  void type_at(int window) { port.typed_window = window; }
  // From now on received text comes by window (receive_text) and sends may
  // name one; until then everything is window 0.
  void open_windows();
  // Bytes queued for the TNC since the port was opened, and of them those that
  // went to the device (and were not discarded from it). Bytes between the two
  // are still on their way, or, once the port is lost or its output discarded,
  // never go out.
  uint64_t tx_put_total();
  uint64_t tx_delivered();
  // Of the bytes a discard took from tx_delivered(), those a port on the
  // network had already handed to its connection: they may reach the TNC yet.
  uint64_t tx_in_doubt();
  // The modem lines, MSR_CTS and MSR_DSR; 0 without a port.
  uint8_t modem_status();
  // Raises or drops RTS on the open port.
  void set_rts(bool on);
  // While another program has the terminal: the TNC is held off (RTS down, and
  // the driver reads nothing more, so its handshake holds it once the buffers are
  // full) and nothing it sends is lost; released, it goes on.
  void hold_tnc(bool on);
  // Drops every byte still waiting to go to the TNC, the kernel's queue included
  // (in KISS mode also the text the link has not yet sent); tx_delivered() then
  // stands at what went.
  void discard_output();
  // Bytes waiting to go to the TNC, the kernel's queue included; 0 without a port.
  // In KISS mode also the sent text the link has not seen acknowledged.
  unsigned tx_count();
  // The size of the transmit queue.
  unsigned tx_size();
  // More than half the transmit queue waits to go: keys wait. Asks the device
  // only when what was sent since it last asked could have made it so.
  bool tx_congested();
  // A received byte, or -1.
  int receive_entry();
  // Up to max received bytes, in order, across as many reads as wait; 0 when none.
  size_t receive_bytes(uint8_t* out, size_t max);
  // As receive_bytes, all of one window and one kind, said in tag.
  size_t receive_text(uint8_t* out, size_t max, TncTextTag& tag);
  // The TNC side itself, for what the port does not pass on (its links, a
  // capture's frames); null before the first open.
  TncSide* tnc() { return port.tnc.get(); }
  // Readable while received entries wait; -1 when no port is open.
  int receive_wake_fd();
  // At the end: nothing more is taken from the TNC; what was taken already is
  // still handed out by receive_bytes.
  void end_receiving();
  // Milliseconds until our own TNC has timers to serve; -1 when none waits or
  // the TNC is not KISS.
  int port_due_ms();
  // The links of our own TNC that are up; none with a command-mode TNC, which holds its own.
  std::vector<TncLink> links_up();
  // Each link of our own asked to end; the longest that may take, ms.
  int64_t disconnect_links();
  // The wait's service: what is due of the TNC side, and a lost network port's
  // next try, kept for port_check to tell.
  void serve() override;
  int service_due_ms() override { return port_due_ms(); }
  int service_wake_fd() override;
  // Whether the program thread reads the port itself (the main loop) or leaves
  // it to the driver's thread (before anything that may hold the program up).
  void read_port_directly(bool on);
  // Notices a port that went away (its reason in `reason`) and reopens it when it
  // comes back; called by the main loop on every pass.
  PortEvent port_check(std::string& reason);
  // True once after text could not be sent because no port was open.
  bool take_unsent();
  // Once in a session, when what the TNC sends says it speaks the other mode
  // than TNC (KISS or COMMAND): the sentence for the operator; else empty.
  std::string_view take_mode_hint();

 private:
  // The device for path: a network port's connection, or the port's own factory's.
  NetworkDevice::GiveUp connect_give_up(const std::string& path);
  std::unique_ptr<SerialDevice> make_device(const std::string& path);
  PortResult attach_driver(int index, const std::string& path, long speed, std::string& reason,
                           std::unique_ptr<SerialDevice> device = nullptr);
  void start_tnc();
  bool serve_waiters(SendWaiter* waiter, int64_t stalled_ms);
  bool still_open();
  bool put_all(int window, std::string_view bytes, SendWaiter* waiter);
  // A lost port: the next try at a new connection, or at the device again.
  void retry_later();
  PortEvent reconnect();
  PortEvent check_port(std::string& reason);

  Platform& platform;
  Port& port;
  Settings& settings;
  Waiter& wait_loop;
};

