#include "session/receive_pump.h"

#include "config/program.h"
#include "link/port.h"
#include "logging/session_log.h"
#include "screen/layout.h"
#include "screen/receive.h"

void pump_received_text(std::string_view bytes, bool alerts) {
  // Logged first: a connect pop-up or a bell may hold the screen's part up,
  // and the program may be ended meanwhile: what was taken is logged all the same.
  log_received_text(layout.receive_window, bytes);
  receive_text(bytes, alerts);
}

void pump_received_entry(int entry) {
  const char c = static_cast<char>(entry & 0xFF);
  pump_received_text(std::string_view(&c, 1));
}

void pump_local_text(std::string_view text) {
  show_local_text(text);
  log_local_text(text);
}

void receive_rest() {
  end_receiving();
  uint8_t text[4096];
  while (size_t n = receive_bytes(text, sizeof text))
    pump_received_text(std::string_view(reinterpret_cast<const char*>(text), n), false);
}

namespace {
class ReceivedTextWaiter : public SendWaiter {
 public:
  bool keep_waiting(int64_t) override {
    if (!program.window_mode) return true;
    for (int entry; (entry = receive_entry()) >= 0;) pump_received_entry(entry);
    return true;
  }
};

}  // namespace

SendWaiter& received_text_waiter() {
  static ReceivedTextWaiter waiter;  // holds nothing: one serves every port
  return waiter;
}
