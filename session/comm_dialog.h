// ALT-P: the comm parameters dialog, asking for a new port and speed and
// saying what became of them.
#pragma once
#include <string>
#include <string_view>

#include "kit/screen.h"
#include "platform/serial.h"

class CommParmsApply;
class LayoutWindows;
class Notices;
class Popups;
class Waiter;
struct CommParms;
struct CommParmsResult;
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
  void run();

 private:
  void draw_dialog(WindowId w, const std::string (&texts)[2]);
  // Runs the two fields; false when the operator gave up.
  bool edit_fields(WindowId w, std::string (&texts)[2]);
  void print_line(WindowId w, std::string_view text);
  // Until a key: which of the texts were no valid values.
  void show_invalid(WindowId w, const CommParms& parms);
  // Until a key: why the new parameters could not be used, and the way back.
  void show_failure(WindowId w, const CommParmsResult& r);

  Platform& platform;
  Settings& settings;
  CommParmsApply& comm_parms;
  Notices& notices;
  Popups& popups;
  LayoutWindows& windows;
  Waiter& wait_loop;
};
