#include "session/comm_dialog.h"

#include <string>

#include "config/numbers.h"
#include "config/settings.h"
#include "kit/entry_field.h"
#include "kit/keys.h"
#include "kit/mouse.h"
#include "kit/platform.h"
#include "link/comm_parms.h"
#include "link/device_url.h"
#include "screen/layout.h"
#include "screen/notices.h"
#include "screen/popup.h"
#include "wait/wait.h"

namespace {
constexpr Rect DIALOG_RECT = {2, 2, 77, 12};

struct Field {
  int col;
  int length;
  const char* mask;
};
constexpr Field FIELDS[2] = {{22, 1, "#"}, {38, 6, "######"}};

constexpr const char* TEXT_ROWS[4] = {
    " Port [1-4]:     Port Speed:                        ",
    "                                                    ",
    " Pelmor uses the standard setting of No parity,     ",
    " 8 data bits, and one stop bit.  Flow control is    ",
};

// The device of the configured port, or nothing.
std::string_view current_device(const Settings& settings) {
  const int index = settings.COMMPORT - 1;
  return index >= 0 && index < 4 ? std::string_view(settings.COMDEVICE[index]) : std::string_view();
}
}  // namespace

const char* flow_dialog_row(FlowControl flow, std::string_view device) {
  // The sentence goes on from "Flow control is"; each row as wide as the others.
  // Raw TCP has no lines to hand-shake on, whatever FLOW says.
  if (is_raw_socket_url(device)) return " left to the network connection's own window.       ";
  switch (flow) {
    case FlowControl::NONE:
      return " off: neither hardware nor software flow control.   ";
    case FlowControl::XONXOFF:
      return " through XON/XOFF software flow control only.       ";
    case FlowControl::RTSCTS:
      break;
  }
  return " through full-duplex hardware flow control only.    ";
}

void CommDialog::print_line(WindowId w, std::string_view text) {
  platform.window_kit().put(w, text);
  windows.new_line(w);
}

bool CommDialog::edit_fields(WindowId w, std::string (&texts)[2]) {
  MouseClicks clicks(platform);
  const Attr field_attr = make_attr(settings.ENTRYFG, settings.ENTRYBG);
  int current = 0;
  for (;;) {
    EntryField f;
    f.window = w;
    f.col = FIELDS[current].col;
    f.row = 1;
    f.length = FIELDS[current].length;
    f.mask = FIELDS[current].mask;
    f.fill = FILL_LINE;
    f.attr = field_attr;
    int key = edit_field(platform, f, texts[current], wait_loop.idle_keys());
    switch (key) {
      case keys::ENTER:
        if (current == 1) return true;
        current = 1;
        break;
      case keys::DOWN: current = (current + 1) % 2; break;
      case keys::UP: current = (current + 1) % 2; break;  // two fields: the previous is the next
      case keys::PGDN: case keys::PGUP: return true;
      case keys::ESC: return false;
      case FIELD_CLICKED_OUTSIDE: return false;  // given up, as with ESC
      default: break;
    }
  }
}

void CommDialog::draw_dialog(WindowId w, const std::string (&texts)[2]) {
  for (int row = 0; row < 4; ++row) platform.window_kit().put_at(w, 10, row + 1, TEXT_ROWS[row]);
  platform.window_kit().put_at(w, 10, 5, flow_dialog_row(settings.FLOW, current_device(settings)));
  const Attr text_attr = platform.window_kit().attr(w);
  platform.window_kit().set_attr(w, make_attr(settings.ENTRYFG, settings.ENTRYBG));
  for (int i = 0; i < 2; ++i) {
    platform.window_kit().put_at(w, FIELDS[i].col, 1, std::string(FIELDS[i].length, FILL_LINE));
    platform.window_kit().put_at(w, FIELDS[i].col, 1, texts[i]);
  }
  platform.window_kit().set_attr(w, make_attr(settings.ENTRYMSG, settings.ENTRYBG));
  platform.window_kit().put_at(w, 14, 7, "Press PgDn when you're done, or ESC to abort");
  platform.window_kit().set_attr(w, text_attr);
}

void CommDialog::show_invalid(WindowId w, const CommParms& parms) {
  platform.window_kit().clear(w);
  if (parms.bad_port) print_line(w, "New comm port is NOT VALID!");
  if (parms.bad_speed) print_line(w, "New port speed is NOT VALID!");
  print_line(w, "Substituting previous value(s)");
  notices.wait_key();
}

void CommDialog::show_failure(WindowId w, const CommParmsResult& r) {
  platform.window_kit().clear(w);
  print_line(w, "Error opening new comm port!");
  print_line(w, r.error);
  if (!r.detail.empty()) print_line(w, r.detail);
  print_line(w, "Returning to old comm port settings....");
  if (!r.restored) {
    print_line(w, "The old port cannot be opened either: " + r.restore_error);
    if (!r.restore_detail.empty()) print_line(w, r.restore_detail);
  }
  notices.wait_key();
}

void CommDialog::run() {
  const int old_port = settings.COMMPORT;
  const long old_speed = settings.PORTSPEED;
  std::string texts[2] = {std::to_string(old_port), std::to_string(old_speed)};

  {
    OwnedWindow dialog = popups.open_form_window("< Pelmor Comm Parms >", DIALOG_RECT);
    if (!dialog.ok()) {
      windows.window_error_notice();
      return;
    }
    const WindowId w = dialog.id();
    draw_dialog(w, texts);
    if (!edit_fields(w, texts)) return;

    const CommParms parms = read_comm_parms(texts[0], texts[1], old_port, old_speed);
    if (parms.bad_port || parms.bad_speed) show_invalid(w, parms);
    const CommParmsResult result = comm_parms.apply_comm_parms(parms, old_port, old_speed);
    for (const std::string& step : result.trace) notices.trace_pause(step);
    if (!result.applied) show_failure(w, result);
  }
  windows.show_port_status();
}
