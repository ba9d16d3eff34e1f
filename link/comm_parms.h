// Commands on the link itself: new comm parameters (the port and its speed,
// as the ALT-P dialog gives them) put to use, and the TNC clock (ALT-Y).
#pragma once
#include <string>
#include <vector>
#include <string_view>

class CommPort;
struct Platform;
struct Port;
struct Settings;

// The port and speed the operator asked for, each the current one where what
// was typed is no valid value.
struct CommParms {
  int port = 0;
  long speed = 0;
  bool bad_port = false;   // not a port 1-4: the current port stands
  bool bad_speed = false;  // 0 or beyond the highest speed: the current speed stands
};

// What became of new comm parameters: in use, or why not and whether the old
// ones are in use again.
struct CommParmsResult {
  bool applied = true;
  std::string error;   // why the new ones could not be used
  std::string detail;  // the device and the system's reason, when the open said them
  bool restored = true;  // the old ones are in use again (when not applied)
  std::string restore_error;
  std::string restore_detail;
  std::vector<std::string> trace;  // the opens' start-up trace steps, in order
};

// Reads the port and speed texts as typed (digits up to the first other
// character; none is 0) against the current port and speed.
CommParms read_comm_parms(std::string_view port_text, std::string_view speed_text, int old_port, long old_speed);
// The daytime command for a time of day.
std::string daytime_command(int year, int month, int day, int hour, int minute, int second);

class CommParmsApply {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  CommParmsApply(Platform& platform, Port& port, Settings& settings, CommPort& comm)
      : platform(platform), port(port), settings(settings), comm(comm) {}
  // Opens or re-sets the port with the new parameters and keeps them in the
  // settings; when they cannot be used, goes back to the old ones.
  CommParmsResult apply_comm_parms(const CommParms& parms, int old_port, long old_speed);
  // "dayt YYMMDDHHMMSS" from the local clock, and a carriage return, to the TNC.
  void send_daytime();

 private:
  Platform& platform;
  Port& port;
  Settings& settings;
  CommPort& comm;
};
