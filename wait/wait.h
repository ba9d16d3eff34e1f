// Every wait of the program is one wait: it serves the signals (and, where the
// clock keeps running, the idle work), then sleeps until its stop condition
// holds or its deadline passes. It never sleeps past the nearest time one of
// its parts asks for: the deadline, the next second of the clock, a poll, the
// link timers.
#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <span>

#include "kit/keyboard.h"

class InputWait;
struct Platform;
struct WaitState;

// What the rooms above do when a wait meets an idle moment, Ctrl-Break or a
// request to end. The program builds one and lends it to every wait with
// LentWaitRoutines; without one a wait serves only the stops (SIGTSTP).
class WaitRoutines {
 public:
  virtual ~WaitRoutines() = default;
  // The work of an idle moment (the clock); it wants a turn every whole second.
  virtual void idle() {}
  // Ctrl-Break (SIGINT).
  virtual void interrupt() {}
  // SIGTERM or SIGHUP asks the program to end; expected not to return.
  virtual void terminate() {}
};

// Work that must go on through every wait, whatever the screen shows: a TNC
// of our own keeps its links, a network port comes back. The program lends
// one to every wait with LentWaitService; it must not wait itself.
class WaitService {
 public:
  virtual ~WaitService() = default;
  // What is due now; before every look at a wait's stop condition.
  virtual void serve() = 0;
  // Milliseconds until it is next due; < 0: no wish.
  virtual int service_due_ms() = 0;
  // Readable when it has something to take; -1: none.
  virtual int service_wake_fd() = 0;
};

// The wait room's own record: the routines and the service lent to every wait, if any.
struct WaitState {
  WaitRoutines* routines = nullptr;
  WaitService* service = nullptr;
};

// Lends routines to every wait while it lives: the program's for the whole
// run, a test's for one test. The routines lent before come back after it.
class LentWaitRoutines {
 public:
  LentWaitRoutines(WaitState& state, WaitRoutines& routines);
  ~LentWaitRoutines();
  LentWaitRoutines(const LentWaitRoutines&) = delete;
  LentWaitRoutines& operator=(const LentWaitRoutines&) = delete;

 private:
  WaitState& state_;
  WaitRoutines* before_;
};

// Lends a service to every wait while it lives, as LentWaitRoutines does.
class LentWaitService {
 public:
  LentWaitService(WaitState& state, WaitService& service);
  ~LentWaitService();
  LentWaitService(const LentWaitService&) = delete;
  LentWaitService& operator=(const LentWaitService&) = delete;

 private:
  WaitState& state_;
  WaitService* before_;
};

// Milliseconds from now until a part wants its turn; < 0: no wish.
using WaitDue = std::function<int()>;

// What one wait serves and what wakes it, besides its deadline.
struct WaitServe {
  // Pending signals become their routines before every look at the stop condition.
  bool signals = true;
  // The idle work runs too, and the wait wakes for it at every whole second.
  bool idle = false;
  // The stop condition is looked at again at least this often (ms; < 0: only on a wake).
  int poll_ms = -1;
  // A descriptor whose readiness (received text) wakes the wait; -1: none.
  int wake_fd = -1;
  // Further parts with times of their own (the session log's flush, the link timers).
  std::span<const WaitDue> due = {};
  // The screen is drawn before each sleep.
  bool flush = true;
  // What the terminal has sent is taken into the key decoder before each sleep.
  bool take_keys = true;
  // The lent service is served, and wakes the wait, too.
  bool service = true;
};

// A wait whose only end is its stop condition.
constexpr int64_t NO_DEADLINE = std::numeric_limits<int64_t>::max();
// Without another part a wait still wakes this often.
constexpr int WAIT_MAX_SLEEP_MS = 1000;

// The stop condition of a wait; looked at after serving, before each sleep.
using WaitStop = std::function<bool()>;

// A stop condition that holds after the first sleep: for loops that look at
// everything themselves between waits.
WaitStop after_first_wake();

// How long one sleep may last at now: the nearest of the deadline, the poll,
// the next second (idle waits), the parts' times, the service's (when given
// and served) and WAIT_MAX_SLEEP_MS; never < 0.
int wait_sleep_ms(int64_t now_ms, int64_t deadline_ms, const WaitServe& serve, int ms_to_second,
                  WaitService* service = nullptr);

class Waiter : public KeySource {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  Waiter(Platform& platform, WaitState& wait_state, InputWait& input_wait)
      : platform(platform), wait_state(wait_state), input_wait(input_wait) {}
  // Serves what serve names and sleeps until stop() holds (true) or the clock
  // reaches deadline_ms (false). stop is looked at once before the first sleep.
  bool wait_until(int64_t deadline_ms, const WaitServe& serve, const WaitStop& stop);
  // Turns pending signals into the lent routines (a stop into a stop).
  void service_signals();
  // The lent service's due work, time and descriptor, if one is lent (-1
  // otherwise); for loops that cannot wait through wait_until (a child's).
  void serve_service();
  int service_due_ms();
  int service_wake_fd();
  // service_signals, then the idle routine.
  void run_idle();
  // Until the time of day reaches its next whole second (when the clock redraws).
  int ms_to_next_second();
  // Blocks until a key is ready and returns its code; signals are served meanwhile,
  // the idle routine is not (the clock stands still, as in a plain key read).
  int get_key();
  // As get_key, running the idle routine while waiting.
  int get_key_idle();
  // The widgets' key source: get_key_idle's keys.
  KeySource& idle_keys() { return *this; }
  int next_key() override { return get_key_idle(); }
  // Waits the given number of 1/18.2 s ticks, running the idle routine; keys wait.
  void wait_ticks(int ticks);

 private:
  Platform& platform;
  WaitState& wait_state;
  InputWait& input_wait;
};
