#include "link/command_mode_tnc.h"

#include <algorithm>

#include "kit/platform.h"
#include "link/port.h"

size_t CommandModeTnc::put(int, std::string_view bytes) {
  if (!port.driver) return 0;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  // One put for all there is room for: the driver thread is woken once for a
  // line rather than for every byte.
  return port.driver->put(data, static_cast<unsigned>(std::min<size_t>(bytes.size(), UINT32_MAX)));
}

uint64_t CommandModeTnc::put_total() const { return port.driver ? port.driver->put_total() : 0; }
uint64_t CommandModeTnc::delivered() const { return port.driver ? port.driver->delivered() : 0; }
uint64_t CommandModeTnc::in_doubt() const { return port.driver ? port.driver->in_doubt() : 0; }
unsigned CommandModeTnc::waiting() { return port.driver && port.driver->is_open() ? port.driver->tx_count() : 0; }

bool CommandModeTnc::congested() {
  return port.driver && port.driver->is_open() && port.driver->tx_above(port.driver->tx_size() / 2);
}

void CommandModeTnc::discard_output() {
  if (port.driver && port.driver->is_open()) port.driver->discard_output();
}

size_t CommandModeTnc::take_text(uint8_t* out, size_t max, TncTextTag& tag) {
  // A command-mode TNC's text is all its own: its BEL rings.
  tag = {0, TncTextKind::LINK_MESSAGE};
  if (!port.driver) return 0;
  size_t got = 0;
  uint8_t status;
  tell_driver_of_wait(platform, *port.driver);
  while (got < max) {
    unsigned n = port.driver->receive(out + got, static_cast<unsigned>(std::min<size_t>(max - got, UINT32_MAX)), status);
    if (n == 0) break;
    got += n;
  }
  if (got) port.mode_hint.received(std::string_view(reinterpret_cast<const char*>(out), got), platform.clock->now_ms());
  return got;
}

void CommandModeTnc::hold(bool on) {
  if (!port.driver || !port.driver->is_open()) return;
  port.driver->hold(on);
  port.driver->set_rts(!on);
}

// Held, the driver reads nothing more: the queue then holds the last of it.
void CommandModeTnc::end_receiving() {
  if (port.driver) port.driver->hold(true);
}

std::unique_ptr<TncSide> make_command_mode_tnc(Platform& platform, Port& port) {
  return std::make_unique<CommandModeTnc>(platform, port);
}
