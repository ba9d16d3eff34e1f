#include "session/receive_pump.h"

#include "session/held_keys.h"

#include "config/program.h"
#include "link/port.h"
#include "logging/session_log.h"
#include "screen/layout.h"
#include "screen/receive.h"

void ReceivePump::pump_received_text(std::string_view bytes, bool alerts, bool bell_glyph) {
  // Logged first: a connect pop-up or a bell may hold the screen's part up,
  // and the program may be ended meanwhile: what was taken is logged all the same.
  session_log.log_received_text(layout.receive_window, bytes);
  receive.receive_text(bytes, alerts, bell_glyph);
}

void ReceivePump::pump_window_text(int n, std::string_view bytes, bool link_message, bool alerts) {
  if (bytes.empty()) return;
  // A window that cannot be had leaves its text to the command window.
  if (n > 0 && windows.output_window_number(n) != n) windows.open_output_window(n);
  layout.receive_window = windows.output_window_number(n);
  windows.text_into(layout.receive_window);
  pump_received_text(bytes, link_message && alerts, !link_message);
  layout.receive_window = CMDWIN;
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
  TncTextTag tag;
  while (size_t n = comm.receive_text(text, sizeof text, tag))
    pump_window_text(tag.window, std::string_view(reinterpret_cast<const char*>(text), n),
                     tag.kind == TncTextKind::LINK_MESSAGE, false);
}

bool ReceivePump::keep_waiting_alone(int64_t stalled_ms) {
  if (!program.window_mode) return true;
  if (const HeldKeys::Stop stop = held_keys.take(); stop != HeldKeys::Stop::NONE) {
    held_keys.note_stop(stop);
    return false;
  }
  return keep_waiting(stalled_ms);
}

bool ReceivePump::keep_waiting(int64_t) {
  if (!program.window_mode) return true;
  uint8_t text[4096];
  TncTextTag tag;
  while (size_t n = comm.receive_text(text, sizeof text, tag))
    pump_window_text(tag.window, std::string_view(reinterpret_cast<const char*>(text), n),
                     tag.kind == TncTextKind::LINK_MESSAGE);
  return true;
}
