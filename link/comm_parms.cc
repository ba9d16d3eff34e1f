#include "link/comm_parms.h"

#include <cstdio>
#include <string>
#include <vector>

#include "config/numbers.h"
#include "config/settings.h"
#include "kit/platform.h"
#include "link/port.h"

namespace {

// An empty or non-numeric text is 0, as the conversion of old gives it.
long number_of(std::string_view text) {
  return static_cast<long>(read_decimal(text, 0, SERIAL_MAX_SPEED + 1, false).value);
}

// Opens or re-sets the port; false with the error text when it cannot be used.
bool open_with(Settings& settings, CommPort& comm, int portnum, long speed, std::string& error,
               std::vector<std::string>& trace) {
  if (portnum == settings.COMMPORT && comm.port_is_open()) return comm.set_port_speed(speed, error) == 0;
  comm.close_comm_port();
  return comm.open_comm_port(portnum, speed, error, &trace) == 0;
}
}  // namespace

CommParms read_comm_parms(std::string_view port_text, std::string_view speed_text, int old_port, long old_speed) {
  CommParms p;
  const long port = number_of(port_text), speed = number_of(speed_text);
  p.bad_port = port == 0 || port > 4;
  p.bad_speed = speed == 0 || speed > SERIAL_MAX_SPEED;
  p.port = p.bad_port ? old_port : static_cast<int>(port);
  p.speed = p.bad_speed ? old_speed : speed;
  return p;
}

CommParmsResult CommParmsApply::apply_comm_parms(const CommParms& parms, int old_port, long old_speed) {
  CommParmsResult r;
  r.applied = open_with(settings, comm, parms.port, parms.speed, r.error, r.trace);
  if (r.applied) {
    settings.COMMPORT = static_cast<int16_t>(parms.port);
    settings.PORTSPEED = static_cast<int32_t>(parms.speed);
    return r;
  }
  // The device and the system's reason, before the way back replaces them.
  r.detail = port.detail;
  r.restored = open_with(settings, comm, old_port, old_speed, r.restore_error, r.trace);
  // Nothing is open when the way back fails too; a later ALT-P can open a port again.
  if (!r.restored) r.restore_detail = port.detail;
  return r;
}

std::string daytime_command(int year, int month, int day, int hour, int minute, int second) {
  char text[40];
  snprintf(text, sizeof text, "dayt %02d%02d%02d%02d%02d%02d", year % 100, month, day, hour, minute, second);
  return text;
}

void CommParmsApply::send_daytime() {
  TimeOfDay t = platform.clock->time_of_day();
  // A command of the TNC's: the command window's, whatever window is shown.
  comm.send_line(daytime_command(t.year, t.month, t.day, t.hour, t.minute, t.second), nullptr, 0);
}
