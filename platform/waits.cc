#include "platform/waits.h"

#include <algorithm>
#include <csignal>

#include "platform/platform.h"
#include "platform/signals.h"

namespace {
Routine idle_routine = nullptr;
Routine interrupt_routine = nullptr;
Routine termination_routine = nullptr;

// Waits wake at least this often so that the clock can move on.
constexpr int MAX_SLEEP_MS = 1000;

}  // namespace

int ms_to_next_second() {
  int ms = platform.clock->time_of_day().millisecond;
  return 1000 - (ms >= 0 && ms < 1000 ? ms : 0);
}

void set_idle_routine(Routine routine) { idle_routine = routine; }
void set_interrupt_routine(Routine routine) { interrupt_routine = routine; }
void set_termination_routine(Routine routine) { termination_routine = routine; }

void service_signals() {
  clear_signal_wake();
  // A keyboard that can send nothing more is a terminal hung up.
  if (platform.keyboard && platform.keyboard->input_ended()) request_termination(SIGHUP);
  if (termination_requested() && termination_routine) termination_routine();
  while (take_interrupt())
    if (interrupt_routine) interrupt_routine();
}

void run_idle() {
  service_signals();
  if (idle_routine) idle_routine();
}

void wait_for_input(int max_ms, int extra_fd, bool flush, bool take_keys) {
  if (flush && platform.screen) platform.screen->flush();
  if (platform.console) platform.console->flush();
  // Take what the terminal has sent into the decoder, so the descriptor is only
  // readable again when something new arrives.
  if (take_keys) platform.keyboard->key_waiting();
  int pending = platform.keyboard->pending_timeout_ms();
  if (pending >= 0) max_ms = std::min(max_ms, pending);
  platform.clock->wait_event(std::max(max_ms, 0), extra_fd);
}

int get_key() {
  for (;;) {
    service_signals();
    int key = platform.keyboard->take_key();
    if (key >= 0) return key;
    wait_for_input(MAX_SLEEP_MS);
  }
}

int get_key_idle() {
  for (;;) {
    run_idle();
    int key = platform.keyboard->take_key();
    if (key >= 0) return key;
    wait_for_input(ms_to_next_second());
  }
}

void wait_ticks(int ticks) {
  const int64_t deadline = platform.clock->now_ms() + ticks_to_ms(ticks);
  for (;;) {
    run_idle();
    int64_t left = deadline - platform.clock->now_ms();
    if (left <= 0) return;
    // Keys stay queued: only a new arrival or a signal ends the sleep early.
    wait_for_input(static_cast<int>(std::min<int64_t>(left, ms_to_next_second())));
  }
}
