// ALT-P: the comm parameters dialog, asking for a new port and speed and
// saying what became of them.
#pragma once
#include <string_view>

#include "platform/serial.h"

class Waiter;

class CommParmsApply;
class LayoutWindows;
class Notices;
class Popups;
struct Platform;
struct Settings;

// The dialog's last text row: how the flow is controlled, going on from
// "Flow control is", as wide as the rows above it; device is the port's.
const char* flow_dialog_row(FlowControl flow, std::string_view device);

class CommDialog {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  CommDialog(Platform& platform, Settings& settings, CommParmsApply& comm_parms, Notices& notices, Popups& popups,
             LayoutWindows& windows, Waiter& wait_loop)
      : platform(platform),
        settings(settings),
        comm_parms(comm_parms),
        notices(notices),
        popups(popups),
        windows(windows),
        wait_loop(wait_loop) {}
  // Asks for a new port and speed; applies them, or goes back to the old ones
  // when they cannot be used, and redraws the port row.
  void comm_parms_dialog();

 private:
  Platform& platform;
  Settings& settings;
  CommParmsApply& comm_parms;
  Notices& notices;
  Popups& popups;
  LayoutWindows& windows;
  Waiter& wait_loop;
};
