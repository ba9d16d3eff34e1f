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
#include "platform/waits.h"
#include "screen/layout.h"
#include "screen/notices.h"
#include "screen/receive.h"
#include "session/main_loop.h"
#include "session/state.h"
#include "config/program.h"

struct ProgramTest : ::testing::Test {
  FakeClock clock;
  FakeKeyboard keyboard;
  FakeConsole console;
  FakeSpeaker speaker;
  FakeScreen fake_screen;

  void SetUp() override {
    reset_program_state();
    platform.clock = &clock;
    platform.keyboard = &keyboard;
    platform.console = &console;
    platform.speaker = &speaker;
    platform.screen = &fake_screen;
    program.window_mode = true;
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
#include <thread>

#include "platform/fake_serial_device.h"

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
    set_device_factory(make_fake);
    char error[40];
    ASSERT_EQ(open_comm_port(1, 9600, error, sizeof error), 0);
    build_layout();
  }
  void TearDown() override {
    ProgramTest::TearDown();
    set_device_factory(make_tty_device);
    device = nullptr;
  }
  // What the TNC has received once it has settled (the driver thread moves it).
  std::string sent_after(size_t at_least, int timeout_ms = 3000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (device->sent().size() < at_least && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return device->sent();
  }
};
