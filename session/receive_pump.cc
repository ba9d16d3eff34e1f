#include "session/receive_pump.h"

#include "config/program.h"
#include "link/port.h"
#include "logging/session_log.h"
#include "screen/layout.h"
#include "screen/receive.h"

void ReceivePump::pump_received_text(std::string_view bytes, bool alerts) {
  // Logged first: a connect pop-up or a bell may hold the screen's part up,
  // and the program may be ended meanwhile: what was taken is logged all the same.
  session_log.log_received_text(layout.receive_window, bytes);
  receive.receive_text(bytes, alerts);
}

void ReceivePump::pump_received_entry(int entry) {
  const char c = static_cast<char>(entry & 0xFF);
  pump_received_text(std::string_view(&c, 1));
}

void ReceivePump::pump_local_text(std::string_view text) {
  receive.show_local_text(text);
  session_log.log_local_text(text);
}

void ReceivePump::receive_rest() {
  comm.end_receiving();
  uint8_t text[4096];
  while (size_t n = comm.receive_bytes(text, sizeof text))
    pump_received_text(std::string_view(reinterpret_cast<const char*>(text), n), false);
}

bool ReceivePump::keep_waiting(int64_t) {
  if (!program.window_mode) return true;
  for (int entry; (entry = comm.receive_entry()) >= 0;) pump_received_entry(entry);
  return true;
}
