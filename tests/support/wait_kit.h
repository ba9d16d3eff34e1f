// Wait routines for unit tests: each routine a function the test sets, none
// by default; lent to every wait while the object lives.
#pragma once
#include <functional>

#include "kit/platform.h"
#include "platform/waits.h"
#include "wait/wait.h"

struct TestWaitRoutines : WaitRoutines {
  std::function<void()> on_idle;
  std::function<void()> on_interrupt;
  std::function<void()> on_terminate;
  void idle() override {
    if (on_idle) on_idle();
  }
  void interrupt() override {
    if (on_interrupt) on_interrupt();
  }
  void terminate() override {
    if (on_terminate) on_terminate();
  }
};

// TestWaitRoutines lent for the object's life.
struct LentTestWaitRoutines : TestWaitRoutines {
  explicit LentTestWaitRoutines(WaitState& state) : lent(state, *this) {}
  LentWaitRoutines lent;
};

// The wait room over a platform record of the test's own, for tests below
// the session that need a wait.
struct WaitKit {
  Platform platform;
  WaitState wait_state;
  InputWait input_wait{platform};
  Waiter wait_loop{platform, wait_state, input_wait};
};
