#include "link/file_send.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>

#include "platform/keys.h"
#include "platform/signals.h"
#include "session/test_fixture.h"

namespace {
struct CommandFileTest : PortTest {
  std::string dir;
  void SetUp() override {
    PortTest::SetUp();
    char name[] = "/tmp/pelmor_cmdfile_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override {
    PortTest::TearDown();
    std::string rm = "rm -rf '" + dir + "'";
    [[maybe_unused]] int ignored = std::system(rm.c_str());
  }
  std::string write(const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Far more than the transmit queue holds, towards a TNC that takes nothing.
  void big_exit_and_init_files() {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "beacon every 10 this line is here to fill the queue\n";
    std::string path = write("big.cmd", text);
    settings.INITFILE = path;
    settings.EXITFILE = path;
    device->set_output_drains(false);
    device->set_output_capacity(0);
  }
};

TEST_F(CommandFileTest, LinesGoOutWithoutCommentsAndEmptyLines) {
  std::string path = write("init.cmd", "# set up\r\nmycall N0CALL\r\n\r\nbtext hello\\\r\n");
  settings.INITFILE = path;
  EXPECT_EQ(send_command_file(STARTUP_MODE, ""), 0);
  EXPECT_EQ(sent_after(26), "mycall N0CALL\rbtext hello\x16\r");
}

// A directory has no lines, a FIFO or a device may never end: none is opened.
TEST_F(CommandFileTest, WhatIsNotARegularFileCountsAsAFileThatCannotBeOpened) {
  std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {dir, fifo, std::string("/dev/zero"), dir + "/missing"}) {
    settings.INITFILE = path;
    EXPECT_EQ(send_command_file(STARTUP_MODE, ""), 1) << path;
  }
  EXPECT_EQ(sent_after(0), "");
}

TEST_F(CommandFileTest, EscStopsTheExitFileWhileTheTncHoldsItBack) {
  big_exit_and_init_files();
  clock.on_wait = [&](int64_t now) {
    if (now > 500 && keyboard.pending() == 0) keyboard.type({'x', keys::ESC});
  };
  EXPECT_EQ(send_command_file(EXIT_MODE, ""), FILE_STOPPED);
  EXPECT_EQ(keyboard.pending(), 0u);
}

// Each in a child of its own: the request to end holds for the whole process.
TEST_F(CommandFileTest, TerminationOrTheEndOfInputEndsTheProgramWhileAFileGoesOut) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* what;
    CommandFileMode mode;
    int code;
    void (*happen)(FakeKeyboard&);
  } cases[] = {
      {"SIGTERM at start-up", STARTUP_MODE, SIGTERM, [](FakeKeyboard&) { raise(SIGTERM); }},
      {"SIGHUP at exit", EXIT_MODE, SIGHUP, [](FakeKeyboard&) { raise(SIGHUP); }},
      {"the terminal gone", STARTUP_MODE, SIGHUP, [](FakeKeyboard& k) { k.ended = true; }},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          install_signal_handlers();
          set_termination_routine([] { std::_Exit(termination_signal()); });
          big_exit_and_init_files();
          clock.on_wait = [&](int64_t now) {
            if (now > 500) c.happen(keyboard);
          };
          send_command_file(c.mode, "");
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(c.code), "")
        << c.what;
  }
}
}  // namespace
