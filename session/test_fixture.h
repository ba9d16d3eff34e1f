// Unit-test fixture: the program over fake platform services, with every piece
// of program-wide state back at its start values.
#pragma once
#include <gtest/gtest.h>

#include "config/settings.h"
#include "link/port.h"
#include "platform/fake_clock.h"
#include "platform/fake_console.h"
#include "platform/fake_keyboard.h"
#include "platform/fake_screen.h"
#include "platform/fake_speaker.h"
#include "platform/platform.h"
#include "wait/wait.h"
#include "wait/wait_test_fixture.h"
#include "screen/layout.h"
#include "screen/notices.h"
#include "screen/receive.h"
#include "session/main_loop.h"
#include "session/receive_pump.h"
#include "session/state.h"
#include "config/program.h"

struct ProgramTest : ::testing::Test {
  FakeClock clock;
  FakeKeyboard keyboard;
  FakeConsole console;
  FakeSpeaker speaker{clock};
  FakeScreen fake_screen;

  void SetUp() override {
    reset_program_state();
    platform.clock = &clock;
    platform.keyboard = &keyboard;
    platform.console = &console;
    platform.speaker = &speaker;
    platform.screen = &fake_screen;
    program.window_mode = true;
    port.send_waiter = &received_text_waiter();
  }
  // The fakes die with the fixture: nothing may point at them afterwards.
  void TearDown() override { reset_program_state(); }

  // The layout as start-up builds it.
  void build_layout() {
    setupwin();
    initbar(CMDWIN);
  }
  std::string row(int r) const { return fake_screen.row_text(r); }
};

#include <chrono>
#include <functional>
#include <thread>

#include "platform/fake_serial_device.h"

// Waits for something the driver thread does; the deadline only stops a broken
// build from hanging.
inline bool eventually(const std::function<bool()>& done, int timeout_ms = 10000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The program with its port open on a fake device; the driver thread is real.
struct PortTest : ProgramTest {
  static inline FakeSerialDevice* device = nullptr;
  static std::unique_ptr<SerialDevice> make_fake() {
    auto d = std::make_unique<FakeSerialDevice>();
    device = d.get();
    return d;
  }
  void SetUp() override {
    ProgramTest::SetUp();
    port.device_factory = make_fake;
    std::string error;
    ASSERT_EQ(open_comm_port(1, 9600, error), 0);
    build_layout();
  }
  void TearDown() override {
    ProgramTest::TearDown();
    device = nullptr;
  }
  // What the TNC has received once at least at_least bytes are there and the
  // transmit queue is empty, so that nothing queued is still on its way.
  std::string sent_after(size_t at_least) {
    EXPECT_TRUE(eventually([&] { return device->sent().size() >= at_least && tx_count() == 0; }))
        << "sent so far: " << device->sent();
    return device->sent();
  }
};
