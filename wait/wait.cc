#include "wait/wait.h"

#include <algorithm>
#include <utility>

#include "kit/platform.h"
#include "platform/signals.h"
#include "platform/waits.h"

LentWaitRoutines::LentWaitRoutines(WaitState& state, WaitRoutines& routines)
    : state_(state), before_(state.routines) {
  state_.routines = &routines;
}

LentWaitRoutines::~LentWaitRoutines() { state_.routines = before_; }

LentWaitService::LentWaitService(WaitState& state, WaitService& service) : state_(state), before_(state.service) {
  state_.service = &service;
}

LentWaitService::~LentWaitService() { state_.service = before_; }

namespace {
// A wait watching a descriptor of its own looks at the service this often.
constexpr int SERVICE_POLL_MS = 20;
}  // namespace

int wait_sleep_ms(int64_t now_ms, int64_t deadline_ms, const WaitServe& serve, int ms_to_second,
                  WaitService* service) {
  int64_t ms = WAIT_MAX_SLEEP_MS;
  if (deadline_ms != NO_DEADLINE) ms = std::min(ms, deadline_ms - now_ms);
  if (serve.poll_ms >= 0) ms = std::min<int64_t>(ms, serve.poll_ms);
  if (serve.idle) ms = std::min<int64_t>(ms, ms_to_second);
  for (WaitDue due : serve.due)
    if (const int d = due(); d >= 0) ms = std::min<int64_t>(ms, d);
  if (service && serve.service)
    if (const int d = service->service_due_ms(); d >= 0) ms = std::min<int64_t>(ms, d);
  return static_cast<int>(std::max<int64_t>(ms, 0));
}

bool Waiter::wait_until(int64_t deadline_ms, const WaitServe& serve, const WaitStop& stop) {
  for (;;) {
    if (serve.idle)
      run_idle();
    else if (serve.signals)
      service_signals();
    WaitService* service = serve.service ? wait_state.service : nullptr;
    if (service) service->serve();
    if (stop && stop()) return true;
    const int64_t now = platform.clock->now_ms();
    if (deadline_ms != NO_DEADLINE && now >= deadline_ms) return false;
    int ms = wait_sleep_ms(now, deadline_ms, serve, serve.idle ? ms_to_next_second() : 0, service);
    // The wait's own descriptor; without one the service's wakes it, beside
    // one it is looked at often enough.
    int fd = serve.wake_fd;
    if (const int service_fd = service ? service->service_wake_fd() : -1; service_fd >= 0) {
      if (fd < 0)
        fd = service_fd;
      else if (fd != service_fd)
        ms = std::min(ms, SERVICE_POLL_MS);
    }
    input_wait.wait_for_input(ms, fd, serve.flush, serve.take_keys);
  }
}

WaitStop after_first_wake() {
  return [slept = false]() mutable { return std::exchange(slept, true); };
}

int Waiter::ms_to_next_second() {
  int ms = platform.clock->time_of_day().millisecond;
  return 1000 - (ms >= 0 && ms < 1000 ? ms : 0);
}

void Waiter::service_signals() {
  clear_signal_wake();
  WaitRoutines* routines = wait_state.routines;
  input_wait.note_hang_up();
  if (termination_requested() && routines) routines->terminate();
  while (take_interrupt())
    if (routines) routines->interrupt();
  input_wait.serve_stop();
}

void Waiter::serve_service() {
  if (wait_state.service) wait_state.service->serve();
}

int Waiter::service_due_ms() { return wait_state.service ? wait_state.service->service_due_ms() : -1; }
int Waiter::service_wake_fd() { return wait_state.service ? wait_state.service->service_wake_fd() : -1; }

void Waiter::run_idle() {
  service_signals();
  if (wait_state.routines) wait_state.routines->idle();
}

int Waiter::get_key() {
  int key = -1;
  wait_until(NO_DEADLINE, {}, [&] { return (key = platform.keyboard->take_key()) >= 0; });
  return key;
}

int Waiter::get_key_idle() {
  int key = -1;
  wait_until(NO_DEADLINE, {.idle = true}, [&] { return (key = platform.keyboard->take_key()) >= 0; });
  return key;
}

void Waiter::wait_ticks(int ticks) {
  // Keys stay queued: only a new arrival or a signal ends a sleep early.
  wait_until(platform.clock->now_ms() + ticks_to_ms(ticks), {.idle = true}, nullptr);
}
