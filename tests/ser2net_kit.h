// ser2net 4 as the far end of a port on the network: started by the test in
// the foreground with tests/ser2net.yaml, on free ports of the loopback.
#pragma once
#include <sys/types.h>

#include <string>

#include "tests/scratch_dir.h"

class Ser2net {
 public:
  // Serves device (the simulator's pty) raw and through RFC 2217; ports are
  // picked now and stay the same across stop() and start().
  explicit Ser2net(std::string device);
  ~Ser2net() { stop(); }
  Ser2net(const Ser2net&) = delete;
  Ser2net& operator=(const Ser2net&) = delete;

  // Starts ser2net and waits until both accepters take connections; false
  // (with the log in the failure) when they did not.
  bool start();
  void stop();  // SIGTERM, and waits for it to end
  bool running() const { return pid_ > 0; }
  static bool installed();

  int raw_port() const { return raw_; }
  int telnet_port() const { return telnet_; }
  std::string socket_url() const { return "socket://127.0.0.1:" + std::to_string(raw_); }
  std::string rfc2217_url() const { return "rfc2217://127.0.0.1:" + std::to_string(telnet_); }
  std::string log() const;

 private:
  ScratchDir dir_;
  std::string device_;
  int raw_ = 0, telnet_ = 0;
  pid_t pid_ = -1;
};

