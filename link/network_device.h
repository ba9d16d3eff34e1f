// A serial port reached over TCP: raw (socket://) or through an RFC 2217
// access server such as ser2net (rfc2217://), in the driver's SerialDevice shape.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "link/device_url.h"
#include "link/sent_ledger.h"
#include "link/telnet_codec.h"
#include "platform/serial.h"
#include "platform/tcp.h"

// How long a connection may take before it is given up.
constexpr int CONNECT_DEADLINE_MS = 5000;

class NetworkDevice : public SerialDevice {
 public:
  // Asked every few tens of milliseconds while a connection is waited for;
  // true gives it up (the operator pressed ESC).
  using GiveUp = std::function<bool()>;
  NetworkDevice(std::shared_ptr<Resolver> resolver, GiveUp give_up, int deadline_ms = CONNECT_DEADLINE_MS);
  ~NetworkDevice() override { close(); }

  // Starts connecting to url without waiting for it: the name is looked up
  // on a thread of its own, so a slow resolver holds nobody up. False with
  // the reason when the URL is bad.
  bool begin_connect(std::string_view url, std::string& reason);
  enum class Progress { WAITING, READY, FAILED };
  // Takes a connection begun as far as it goes within wait_ms: the lookup,
  // the connect, for rfc2217 the COM-PORT-OPTION and the first modem state.
  // READY once open() may follow; FAILED with the reason.
  Progress connect_progress(int wait_ms, std::string& reason);

  // Connects (or goes on with the connection begun for the same URL) until
  // it is ready, the deadline passes or give_up says so.
  int open(std::string_view path, std::string& reason) override;
  void close() override;
  bool set_flow(FlowControl flow) override;
  // Also sends 8N1 and the flow setting: an access server may have been
  // reset since, and ALT-P is where the operator sets the line.
  bool set_speed(long speed) override;
  int fd() const override { return stream_.fd(); }
  int read(uint8_t* buf, int n, std::string& reason) override;
  int write(const uint8_t* buf, int n, std::string& reason) override;
  // The driver's bytes the far end's system has not acknowledged: those
  // still in the kernel's queue, or, once the connection is over, those lost
  // with it.
  int output_pending() override;
  void discard_output() override;
  // rfc2217: the far port's lines as the server last notified them. socket://
  // has no lines; the connection stands for them, so CTS and DSR are up.
  uint8_t modem_status() override;
  void set_rts(bool on) override;
  void set_dtr(bool on) override;
  UartType uart_type() override { return UartType::NONE; }
  uint8_t line_errors() override { return 0; }

 private:
  struct Lookup;
  enum class Stage { IDLE, RESOLVING, CONNECTING, AGREEING, MODEM_STATE, READY };
  bool telnet() const { return url_.scheme == UrlScheme::RFC2217; }
  bool advance(int wait_ms, std::string& reason);
  int early_commands(std::string& reason);
  void send_control(const std::string& frame);
  bool flush_pending(std::string& reason);
  int send_text(const uint8_t* buf, int n, std::string& reason);
  bool backlog_over(std::string& reason) const;

  std::shared_ptr<Resolver> resolver_;
  GiveUp give_up_;
  int deadline_ms_;
  std::string begun_url_;
  Stage stage_ = Stage::IDLE;
  int64_t stage_deadline_ms_ = 0;  // for the server's answers
  std::shared_ptr<Lookup> lookup_;
  DeviceUrl url_;
  TcpStream stream_;
  TelnetCodec codec_;
  FlowControl flow_ = FlowControl::RTSCTS;
  std::atomic<uint8_t> modem_{0};
  // Writes come from the driver thread (text) and the program thread (line
  // settings): one at a time, and never inside an escaped IAC.
  std::mutex send_mutex_;
  std::string pending_;       // whole telnet commands still to go, before any more text
  bool half_escape_ = false;  // the first IAC of a doubled one went, the second not yet
  SentLedger ledger_;         // telnet: the wire's bytes back to the driver's
  std::string decoded_, reply_;  // driver thread's buffers, kept to spare allocations
};
