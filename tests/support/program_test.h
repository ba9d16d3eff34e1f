// Unit-test fixture: a program of its own over fake platform services, its
// parts named as the session names them.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "config/settings.h"
#include "link/port.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console.h"
#include "tests/support/fake_keyboard.h"
#include "tests/support/fake_screen.h"
#include "tests/support/fake_speaker.h"
#include "kit/platform.h"
#include "wait/wait.h"
#include "tests/support/wait_kit.h"
#include "screen/layout.h"
#include "screen/notices.h"
#include "screen/receive.h"
#include "session/main_loop.h"
#include "session/receive_pump.h"
#include "session/session.h"
#include "config/program.h"

struct ProgramTest : ::testing::Test {
  FakeClock clock;
  FakeKeyboard keyboard;
  FakeConsole console;
  FakeSpeaker speaker{clock};
  FakeScreen fake_screen;
  // Built after the fakes and gone before them: nothing points at them afterwards.
  std::unique_ptr<Session> owned = std::make_unique<Session>();
  Session& session = *owned;
  Settings& settings = session.settings;
  ProgramState& program = session.program;
  FkeyTable& fkey_table = session.fkey_table;
  Platform& platform = session.platform;
  Layout& layout = session.layout;
  ReceiveState& receive_state = session.receive_state;
  bool& echo_on = session.echo_on;
  Port& port = session.port;
  QsoEntry& qso_form_texts = session.qso_form_texts;
  WaitState& wait_state = session.wait_state;
  InputWait& input_wait = session.input_wait;
  MenuRunner& menus = session.menus;
  Waiter& wait_loop = session.wait_loop;
  SettingsReader& settings_reader = session.settings_reader;
  FkeyStore& fkeys = session.fkeys;
  Sound& sound = session.sound;
  ExternalPrograms& external = session.external;
  Scrollback& scrollback = session.scrollback;
  ReceivePath& receive = session.receive;
  Prompts& prompts = session.prompts;
  Popups& popups = session.popups;
  Notices& notices = session.notices;
  LayoutWindows& windows = session.windows;
  KeyFileSave& key_file_save = session.key_file_save;
  FkeyEditor& fkey_editor = session.fkey_editor;
  FkeyMenu& fkey_menu = session.fkey_menu;
  CommandPrompt& command_prompt = session.command_prompt;
  CommPort& comm = session.comm;
  FileSender& file_sender = session.file_sender;
  CommParmsApply& comm_parms = session.comm_parms;
  WindowLogs& window_logs = session.window_logs;
  SessionLog& session_log = session.session_log;
  ScrollbackSaver& scrollback_saver = session.scrollback_saver;
  QsoLog& qso_log = session.qso_log;
  QsoForm& qso_form = session.qso_form;
  QsoLogger& qso_logger = session.qso_logger;
  FileNotices& file_notices = session.file_notices;
  TypingWindow& typing_window = session.typing_window;
  SettingsStart& settings_start = session.settings_start;
  PortOpening& port_opening = session.port_opening;
  PortLine& port_line = session.port_line;
  ScreenStart& screen_start = session.screen_start;
  Startup& startup = session.startup;
  ExitQuestion& exit_question = session.exit_question;
  LinkTakedown& link_takedown = session.link_takedown;
  ProcessEnd& process_end = session.process_end;
  Ending& ending = session.ending;
  SendFiles& send_files = session.send_files;
  Runtime& runtime = session.runtime;
  ReceivePump& pump = session.pump;
  PortNotices& port_notices = session.port_notices;
  MainLoop& main_loop = session.main_loop;
  KeyIntake& key_intake = session.key_intake;
  FkeyExec& fkey_exec = session.fkey_exec;
  CommandLineApply& command_line_apply = session.command_line_apply;
  ChildHooks& child_hooks = session.child_hooks;
  CommDialog& comm_dialog = session.comm_dialog;
  SessionWaitRoutines& wait_routines = session.wait_routines;

  void SetUp() override {
    platform.clock = &clock;
    platform.keyboard = &keyboard;
    platform.console = &console;
    platform.speaker = &speaker;
    platform.screen = &fake_screen;
    program.window_mode = true;
    port.send_waiter = &pump;
    port.connect_waiter = &port_notices;
  }
  void TearDown() override { comm.close_comm_port(); }

  // The layout as start-up builds it.
  void build_layout() {
    windows.set_up();
    windows.initbar(CMDWIN);
  }
  std::string row(int r) const { return fake_screen.row_text(r); }
};

#include <chrono>
#include <functional>
#include <thread>

#include "tests/support/fake_serial_device.h"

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
    ASSERT_EQ(comm.open_comm_port(1, 9600, error), 0);
    build_layout();
  }
  void TearDown() override {
    ProgramTest::TearDown();
    device = nullptr;
  }
  // What the TNC has received once at least at_least bytes are there and the
  // transmit queue is empty, so that nothing queued is still on its way.
  std::string sent_after(size_t at_least) {
    EXPECT_TRUE(eventually([&] { return device->sent().size() >= at_least && comm.tx_count() == 0; }))
        << "sent so far: " << device->sent();
    return device->sent();
  }
};
