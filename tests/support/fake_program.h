// A program of its own over fakes: the platform services its Session points
// at, and the Session, built after them and gone before them.
#pragma once
#include <memory>

#include "session/session.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console.h"
#include "tests/support/fake_keyboard.h"
#include "tests/support/fake_screen.h"
#include "tests/support/fake_speaker.h"

struct FakeProgram {
  FakeClock clock;
  FakeKeyboard keyboard;
  FakeConsole console;
  FakeSpeaker speaker{clock};
  FakeScreen screen;
  std::unique_ptr<Session> session = std::make_unique<Session>();

  // The session's platform record points at the fakes.
  FakeProgram() { session->platform = Platform{&clock, &keyboard, &console, &speaker, &screen}; }
};
