#include "link/comm_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/numbers.h"
#include "config/settings.h"
#include "link/device_url.h"
#include "link/port.h"
#include "platform/entry_field.h"
#include "platform/keys.h"
#include "platform/mouse.h"
#include "platform/platform.h"
#include "screen/layout.h"
#include "screen/notices.h"

namespace {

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

// An empty or non-numeric text is 0, as the conversion of old gives it.
long number_of(const std::string& text) {
  return static_cast<long>(read_decimal(text, 0, SERIAL_MAX_SPEED + 1, false).value);
}

void print_line(WindowId w, std::string_view text) {
  screen().put(w, text);
  new_line(w);
}

// Runs the two fields; false when the operator gave up.
bool edit_fields(WindowId w, std::string (&texts)[2]) {
  MouseClicks clicks;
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
    int key = edit_field(f, texts[current]);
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

// The device of the configured port, or nothing.
std::string_view current_device() {
  const int index = settings.COMMPORT - 1;
  return index >= 0 && index < 4 ? std::string_view(settings.COMDEVICE[index]) : std::string_view();
}

// Opens or re-sets the port; 0, or the error code with its text.
int apply(int portnum, long speed, std::string& error) {
  if (portnum == settings.COMMPORT && port_is_open()) return set_port_speed(speed, error);
  close_comm_port();
  return open_comm_port(portnum, speed, error);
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

std::string daytime_command(int year, int month, int day, int hour, int minute, int second) {
  char text[40];
  snprintf(text, sizeof text, "dayt %02d%02d%02d%02d%02d%02d", year % 100, month, day, hour, minute, second);
  return text;
}

void send_daytime() {
  TimeOfDay t = platform.clock->time_of_day();
  send_line(daytime_command(t.year, t.month, t.day, t.hour, t.minute, t.second));
}

void comm_parms_dialog() {
  const int old_port = settings.COMMPORT;
  const long old_speed = settings.PORTSPEED;
  std::string texts[2] = {std::to_string(old_port), std::to_string(old_speed)};

  WindowId w = screen().define({2, 2, 77, 12}, Frame::DOUBLE, make_attr(settings.ENTRYKEY, settings.ENTRYBG),
                               make_attr(settings.MENUBDRFG, settings.MENUBDRBG), "< Pelmor Comm Parms >");
  if (w == NO_WINDOW) {
    window_error_notice();
    return;
  }
  screen().open(w);
  for (int row = 0; row < 4; ++row) screen().put_at(w, 10, row + 1, TEXT_ROWS[row]);
  screen().put_at(w, 10, 5, flow_dialog_row(settings.FLOW, current_device()));
  const Attr text_attr = screen().attr(w);
  screen().set_attr(w, make_attr(settings.ENTRYFG, settings.ENTRYBG));
  for (int i = 0; i < 2; ++i) {
    screen().put_at(w, FIELDS[i].col, 1, std::string(FIELDS[i].length, FILL_LINE));
    screen().put_at(w, FIELDS[i].col, 1, texts[i]);
  }
  screen().set_attr(w, make_attr(settings.ENTRYMSG, settings.ENTRYBG));
  screen().put_at(w, 14, 7, "Press PgDn when you're done, or ESC to abort");
  screen().set_attr(w, text_attr);

  if (!edit_fields(w, texts)) {
    screen().close(w);
    return;
  }

  long new_port = number_of(texts[0]);
  long new_speed = number_of(texts[1]);
  bool bad_port = new_port == 0 || new_port > 4;
  bool bad_speed = new_speed == 0 || new_speed > SERIAL_MAX_SPEED;
  if (bad_port) new_port = old_port;
  if (bad_speed) new_speed = old_speed;
  if (bad_port || bad_speed) {
    screen().clear(w);
    if (bad_port) print_line(w, "New comm port is NOT VALID!");
    if (bad_speed) print_line(w, "New port speed is NOT VALID!");
    print_line(w, "Substituting previous value(s)");
    wait_key();
  }

  std::string error;
  int code = apply(static_cast<int>(new_port), new_speed, error);
  if (code != 0) {
    // The device and the system's reason, before the way back replaces them.
    std::string detail = port.detail;
    std::string back_error;
    int back = apply(old_port, old_speed, back_error);
    screen().clear(w);
    print_line(w, "Error opening new comm port!");
    print_line(w, error);
    if (!detail.empty()) print_line(w, detail);
    print_line(w, "Returning to old comm port settings....");
    if (back != 0) {
      // Nothing is open now; a later ALT-P can open a port again.
      print_line(w, "The old port cannot be opened either: " + back_error);
      if (!port.detail.empty()) print_line(w, port.detail);
    }
    wait_key();
  } else {
    settings.COMMPORT = static_cast<int16_t>(new_port);
    settings.PORTSPEED = static_cast<int32_t>(new_speed);
  }
  screen().close(w);
  show_port_status();
}
