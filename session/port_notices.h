// The operator hears of what happened to the serial port: lost, back, or text
// that could not be sent.
#pragma once
#include <string_view>

#include "link/port.h"

class CommPort;
class Notices;
struct Platform;
struct ProgramState;

class PortNotices : public ConnectWaiter {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  PortNotices(Platform& platform, ProgramState& program, Port& port, CommPort& comm, Notices& notices)
      : platform(platform), program(program), port(port), comm(comm), notices(notices) {}
  // Runs the port's check and shows a notice for what it found; every main loop pass.
  void show_port_events();
  // ESC (or ALT-X) stopped a send the TNC was not taking: how much was dropped.
  void sending_stopped(unsigned bytes_dropped);
  // Keys typed behind a stalled send were refused: their queue is full.
  void not_taking_text(size_t keys_refused);
  // Before the windows stand, a slow connection says how to give it up.
  void connecting_slowly(std::string_view path) override;
  // ESC gives a connection up.
  bool give_up_connecting() override;

 private:
  Platform& platform;
  ProgramState& program;
  Port& port;
  CommPort& comm;
  Notices& notices;
};
