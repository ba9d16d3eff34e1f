// The operator hears of what happened to the serial port: lost, back, or text
// that could not be sent.
#pragma once

class CommPort;
class Notices;
struct Port;

class PortNotices {
 public:
  PortNotices(Port& port, CommPort& comm, Notices& notices) : port(port), comm(comm), notices(notices) {}
  // Runs the port's check and shows a notice for what it found; every main loop pass.
  void show_port_events();

 private:
  Port& port;
  CommPort& comm;
  Notices& notices;
};
