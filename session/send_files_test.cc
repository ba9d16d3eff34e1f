#include "session/send_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "kit/entry_field.h"
#include "kit/keys.h"
#include "link/file_send.h"
#include "logging/window_log.h"
#include "platform/signals.h"
#include "tests/scratch_dir.h"
#include "tests/support/program_test.h"
#include "tests/support/wait_kit.h"

namespace {
struct FileSendTest : PortTest {
  ScratchDir dir;
  std::filesystem::path old_dir;
  std::vector<std::vector<std::string>> pictures;  // the screen at each wait

  void SetUp() override {
    PortTest::SetUp();
    old_dir = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
  }
  void TearDown() override {
    clock.on_wait = nullptr;
    std::filesystem::current_path(old_dir);
    PortTest::TearDown();
  }
  // Keys given one at a time, each when the program waits with none left; the
  // screen is kept at every such wait.
  void script(std::vector<int> keys) {
    clock.on_wait = [this, keys, next = size_t{0}](int64_t) mutable {
      if (keyboard.pending()) return;
      std::vector<std::string> rows;
      for (int r = 0; r < SCREEN_ROWS; ++r) rows.push_back(row(r));
      pictures.push_back(rows);
      if (next < keys.size()) keyboard.type(keys[next]);
      // Timed pauses wait too; only a wait that goes on and on wants a key.
      if (++next == keys.size() + 10000) {
        ADD_FAILURE() << "more keys wanted than given";
        keyboard.type(keys::ESC);
      }
    };
  }
  static std::vector<int> typed(const char* text, std::vector<int> then) {
    std::vector<int> v;
    while (*text) v.push_back(static_cast<unsigned char>(*text++));
    v.insert(v.end(), then.begin(), then.end());
    return v;
  }
  bool seen(std::string_view text) const {
    for (auto& p : pictures)
      for (auto& r : p)
        if (r.find(text) != std::string::npos) return true;
    return false;
  }
  static std::string trimmed(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }
};

TEST_F(FileSendTest, CommandFileSendsItsLinesByTheRulesAndShowsNothing) {
  dir.write("cmds.mac",
            "#comment\r\nmycall W1AW\r\n\r\n  # sent whole\nbtext hello\\\nworld\\\n" + std::string(600, 'a') +
                "\nlast" + "\x1A" + "after the end\n");
  EXPECT_EQ(send_files.send_command_file(NAMED_MODE, dir.file("cmds.mac")), 0);
  const std::string wire = "mycall W1AW\r  # sent whole\rbtext hello\x16\rworld\x16\r" + std::string(511, 'a') +
                           "\r" + std::string(89, 'a') + "\rlast\r";
  EXPECT_EQ(sent_after(wire.size()), wire);
  EXPECT_EQ(fake_screen.open_windows(), 5);
  EXPECT_EQ(trimmed(row(0)), "");
}

TEST_F(FileSendTest, AltFOffersTheStartUpFileAndSendsItAgain) {
  dir.write("init.mac", "echo on\n");
  settings.INITFILE = "init.mac";
  script({keys::ENTER});
  keyboard.type(keys::ALT('F'));
  main_loop.iowatch_pass();
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0][8].substr(9, 63), "Please enter the command (macro) filename now...(ESC to abort) ");
  EXPECT_EQ(pictures[0][9].substr(9, 49), "init.mac" + std::string(40, '\xB1') + " ");
  EXPECT_EQ(sent_after(8), "echo on\r");
  EXPECT_EQ(fake_screen.open_windows(), 5);
}

// A cut INITFILE would name another file; the field shows 48 columns and the
// mark that more follows.
TEST_F(FileSendTest, AltFOffersALongStartUpFileWhole) {
  const std::string sub(60, 'd');
  std::filesystem::create_directory(dir.file(sub));
  dir.write(sub + "/init.mac", "echo on\n");
  settings.INITFILE = dir.file(sub + "/init.mac");
  script({keys::ENTER});
  keyboard.type(keys::ALT('F'));
  main_loop.iowatch_pass();
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0][9].substr(9, 49), settings.INITFILE.substr(0, 48) + MARK_HIDDEN_RIGHT);
  EXPECT_EQ(sent_after(8), "echo on\r");
}

TEST_F(FileSendTest, ANameTypedInCapitalsIsUsedInLowerCase) {
  dir.write("tnc.mac", "k\n");
  script(typed("\x19TNC.MAC", {keys::ENTER}));  // Ctrl-Y empties the field first
  EXPECT_EQ(send_files.send_command_file(PROMPT_MODE, ""), 0);
  EXPECT_EQ(sent_after(2), "k\r");
}

TEST_F(FileSendTest, EscAtEitherPromptSendsNothingAndLeavesNoWindow) {
  dir.write("brag.txt", "hello\n");
  script(typed("brag.txt", {keys::ESC}));
  EXPECT_EQ(send_files.send_command_file(PROMPT_MODE, ""), 1);
  pictures.clear();
  script(typed("brag.txt", {keys::ESC}));
  send_files.send_brag_file(BRAG_PROMPT, "");
  EXPECT_EQ(fake_screen.open_windows(), 5);
  EXPECT_EQ(trimmed(pictures[0][8].substr(15, 53)), "Please enter the brag filename now....(ESC to abort)");
  // Something sent afterwards arrives alone: nothing went before it.
  comm.send_line("marker");
  EXPECT_EQ(sent_after(7), "marker\r");
}

TEST_F(FileSendTest, OpenErrorsNameTheFileFor20Ticks) {
  struct Case {
    const char* name;
    std::function<void()> run;
    int left_col, width;
  } cases[] = {
      {"command file, named", [&] { EXPECT_EQ(send_files.send_command_file(NAMED_MODE, "missing.mac"), 1); }, 9, 63},
      {"command file, prompt", [&] { EXPECT_EQ(send_files.send_command_file(PROMPT_MODE, ""), 1); }, 9, 63},
      {"brag file, named", [&] { send_files.send_brag_file(BRAG_NAMED, "missing.mac"); }, 15, 53},
      {"brag file, prompt", [&] { send_files.send_brag_file(BRAG_PROMPT, ""); }, 15, 53},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    pictures.clear();
    script(typed("missing.mac", {keys::ENTER}));
    const int64_t start = clock.now_ms();
    c.run();
    // The last picture is taken during the pause, the name under the text.
    ASSERT_FALSE(pictures.empty());
    EXPECT_EQ(trimmed(pictures.back()[8].substr(c.left_col, c.width)), " ERROR OPENING FILE:");
    EXPECT_EQ(trimmed(pictures.back()[9].substr(c.left_col, c.width)), "missing.mac");
    EXPECT_GE(clock.now_ms() - start, ticks_to_ms(20));
    EXPECT_EQ(fake_screen.open_windows(), 5);
    while (keyboard.pending()) keyboard.take_key();
  }
  EXPECT_EQ(device->sent(), "");
}

TEST_F(FileSendTest, StartUpAndExitFilesThatAreMissingSayNothing) {
  settings.INITFILE = "none.mac";
  settings.EXITFILE = "none.mac";
  EXPECT_EQ(send_files.send_command_file(STARTUP_MODE, ""), 1);
  EXPECT_EQ(send_files.send_command_file(EXIT_MODE, ""), 1);
  EXPECT_EQ(fake_screen.open_windows(), 5);
  EXPECT_EQ(clock.now_ms(), 0);
}

TEST_F(FileSendTest, BragFileSendsEveryLineAndShowsItAsOwnText) {
  echo_on = true;
  dir.write("brag.txt", "Hello there\r\n\r\nbye\\\n#last");
  script(typed("BRAG.TXT", {keys::ENTER}));
  keyboard.type(keys::ALT('B'));
  main_loop.iowatch_pass();
  EXPECT_EQ(sent_after(21), "Hello there\r\rbye\\\r#last\r");
  EXPECT_EQ(trimmed(row(0)), "Hello there");
  EXPECT_EQ(trimmed(row(1)), "");
  EXPECT_EQ(trimmed(row(2)), "bye\\");
  EXPECT_EQ(trimmed(row(3)), "#last");
  EXPECT_EQ(layout.records[0].current_line, 4);
  EXPECT_STREQ(layout.records[0].lines.line(1), " ");
  EXPECT_EQ(fake_screen.open_windows(), 5);
}

bool stored(const WindowRecord& rec, std::string_view text) {
  for (int i = 0; i <= rec.current_line; ++i)
    if (text == rec.lines.line(i)) return true;
  return false;
}

TEST_F(FileSendTest, ATncHoldingCtsLowCannotHoldTheProgramAndItsTextStillShows) {
  std::string file;
  char line[16];
  for (int i = 0; i < 2000; ++i) {
    std::snprintf(line, sizeof line, "cmd %05d\n", i);
    file += line;  // 10 bytes on the wire with its CR
  }
  dir.write("big.mac", file);
  std::string tnc;
  for (int i = 0; i < 600; ++i) {
    std::snprintf(line, sizeof line, "tnc line %03d\r", i);
    tnc += line;
  }
  device->set_modem(MSR_DSR);  // CTS low: the TNC takes nothing
  bool delivered = false, esc = false;
  bool rts_held = true;
  int64_t esc_at = 0;
  unsigned queued_at_esc = 0;
  std::string notice;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  clock.on_wait = [&](int64_t now) {
    if (!delivered) {
      device->deliver(tnc);  // more than the receive queue holds
      delivered = true;
    }
    rts_held = rts_held && device->rts();
    for (int r = 0; r < SCREEN_ROWS; ++r)
      if (row(r).find("were not sent") != std::string::npos) notice = row(r);
    bool hint = false;
    for (int r = 0; r < SCREEN_ROWS; ++r) hint = hint || row(r).find("Press ESC to stop sending") != std::string::npos;
    if (esc || !hint) return;
    // Once everything the TNC sent is shown (or a real half minute went by).
    if (stored(layout.records[0], "tnc line 599") || std::chrono::steady_clock::now() > give_up) {
      queued_at_esc = comm.tx_count();
      keyboard.type(keys::ESC);
      esc = true;
      esc_at = now;
    }
  };
  EXPECT_EQ(send_files.send_command_file(NAMED_MODE, "big.mac"), 0);
  EXPECT_TRUE(esc);
  EXPECT_GE(esc_at, STALL_MS);
  // Every line the TNC sent went through the store (it keeps the last 99 and the line being filled).
  EXPECT_EQ(device->pending_input(), 0);
  for (int i = 501; i < 600; ++i) {
    std::snprintf(line, sizeof line, "tnc line %03d", i);
    EXPECT_TRUE(stored(layout.records[0], line)) << line;
  }
  EXPECT_EQ(trimmed(row(18)), "tnc line 599");
  EXPECT_TRUE(rts_held);
  EXPECT_EQ(device->sent(), "");
  EXPECT_GT(queued_at_esc, static_cast<unsigned>(TX_QUEUE_SIZE) - 1);
  // The count is of the lines that did not go to the device: the ones queued
  // went with the stop, as the ones never queued.
  EXPECT_NE(notice.find(" 2000 lines were not sent. "), std::string::npos) << notice;
  EXPECT_EQ(fake_screen.open_windows(), 5);
  // Stopped means stopped: what was queued went with the rest, and only what
  // comes later reaches the TNC when it takes text again.
  EXPECT_EQ(comm.tx_count(), 0u);
  device->set_modem(MSR_CTS | MSR_DSR);
  ASSERT_TRUE(comm.send_line("later"));
  EXPECT_EQ(sent_after(6), "later\r");
}

// A brag file that stops on the way, with the log on: what the log shows as
// the operator's text, the mark after it and the count said agree with what
// went to the device.
TEST_F(FileSendTest, ABragFileStoppedOnTheWayIsLoggedAsFarAsItWentOut) {
  constexpr int LINES = 3000;
  std::string file;
  char text[16];
  for (int i = 0; i < LINES; ++i) {
    std::snprintf(text, sizeof text, "brag %04d\n", i);
    file += text;  // 10 bytes on the wire with its CR
  }
  dir.write("brag.txt", file);
  struct Case {
    const char* what;
    bool lose;  // the port goes after a while; else the TNC stalls and ESC stops it
  } cases[] = {{"ESC at the stall", false}, {"the port lost", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    comm.close_comm_port();
    ASSERT_EQ(comm.open_comm_port(1, 9600, error), 0);
    const std::string log_path = dir.file(std::string(c.what) + ".log");
    ASSERT_TRUE(window_logs.record(0).log_file.open(log_path));
    window_logs.record(0).flags |= LOGGING_FLAG;
    // The device takes 2,000 bytes, then its output stops and its own queue fills.
    device->set_output_drains(false);
    device->drain(0);
    std::string notice;
    bool lost = false;
    clock.on_wait = [&](int64_t) {
      for (int r = 0; r < SCREEN_ROWS; ++r)
        if (row(r).find("not sent") != std::string::npos) notice = row(r);
      const size_t taken = device->sent().size();
      if (taken < 2000) device->drain(static_cast<int>(2000 - taken));
      if (c.lose && !lost && taken >= 2000 && comm.tx_count() >= static_cast<unsigned>(TX_QUEUE_SIZE) - 1) {
        device->lose("Input/output error");
        lost = true;
      }
    };
    if (!c.lose) keyboard.type(keys::ESC);  // taken once the stall hint shows
    send_files.send_brag_file(BRAG_NAMED, "brag.txt");
    EXPECT_EQ(lost, c.lose);
    EXPECT_EQ(keyboard.pending(), 0u);
    const int delivered = static_cast<int>(comm.tx_delivered() / 10);
    const int sent_whole = static_cast<int>(device->sent().size() / 10);
    ASSERT_TRUE(window_logs.record(0).log_file.close());
    window_logs.record(0).flags &= static_cast<uint8_t>(~LOGGING_FLAG);
    std::ifstream in(log_path, std::ios::binary);
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int logged = 0;
    for (size_t at = 0; (at = log.find("brag ", at)) != std::string::npos; ++at) ++logged;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex("\\[The last (\\d+) lines above did not reach the TNC\\.\\]")))
        << log.substr(log.size() - std::min<size_t>(log.size(), 300));
    EXPECT_TRUE(log.ends_with(m[0].str() + "\r\n"));
    const int unlogged = std::stoi(m[1]);
    // What the device still held at the stop never went out either.
    EXPECT_EQ(logged - unlogged, sent_whole);
    EXPECT_EQ(delivered, sent_whole);
    EXPECT_GT(unlogged, 0);
    EXPECT_NE(notice.find(" " + std::to_string(LINES - (logged - unlogged)) + " lines were not sent. "),
              std::string::npos)
        << notice;
    device->set_output_drains(true);
  }
}

// A typed line or a file that meets no port is neither shown nor logged as
// sent, and the file says how much did not go.
TEST_F(FileSendTest, WithoutAPortABragFileSendsNothingAndSaysSo) {
  dir.write("brag.txt", "one\ntwo\nthree\n");
  comm.close_comm_port();
  echo_on = true;
  std::string notice;
  clock.on_wait = [&](int64_t) {
    for (int r = 0; r < SCREEN_ROWS; ++r)
      if (row(r).find("not sent") != std::string::npos) notice = row(r);
  };
  send_files.send_brag_file(BRAG_NAMED, "brag.txt");
  EXPECT_NE(notice.find(" 3 lines were not sent. "), std::string::npos) << notice;
  EXPECT_EQ(trimmed(row(0)), "");
  EXPECT_TRUE(comm.take_unsent());
}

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
  EXPECT_EQ(send_files.send_command_file(STARTUP_MODE, ""), 0);
  EXPECT_EQ(sent_after(26), "mycall N0CALL\rbtext hello\x16\r");
}

// A directory has no lines, a FIFO or a device may never end: none is opened.
TEST_F(CommandFileTest, WhatIsNotARegularFileCountsAsAFileThatCannotBeOpened) {
  std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {dir, fifo, std::string("/dev/zero"), dir + "/missing"}) {
    settings.INITFILE = path;
    settings.EXITFILE = path;
    EXPECT_EQ(send_files.send_command_file(STARTUP_MODE, ""), 1) << path;
    EXPECT_EQ(send_files.send_command_file(EXIT_MODE, ""), 1) << path;
    EXPECT_EQ(send_files.send_command_file(NAMED_MODE, path), 1) << path;
    send_files.send_brag_file(BRAG_NAMED, path);
  }
  EXPECT_EQ(sent_after(0), "");
}

TEST_F(CommandFileTest, EscStopsTheExitFileWhileTheTncHoldsItBack) {
  big_exit_and_init_files();
  clock.on_wait = [&](int64_t now) {
    if (now > 500 && keyboard.pending() == 0) keyboard.type({'x', keys::ESC});
  };
  EXPECT_EQ(send_files.send_command_file(EXIT_MODE, ""), FILE_STOPPED);
  EXPECT_EQ(keyboard.pending(), 0u);
  EXPECT_EQ(comm.tx_count(), 0u);  // the exit need not wait for what was queued
}

// Each in a child of its own: the request to end holds for the whole process.
TEST_F(CommandFileTest, TerminationOrTheEndOfInputEndsTheProgramWhileAFileGoesOut) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* what;
    CommandFileMode mode;
    int code;
    bool room;  // the TNC takes everything: the queue never fills
    void (*happen)(FakeKeyboard&);
  } cases[] = {
      {"SIGTERM at start-up", STARTUP_MODE, SIGTERM, false, [](FakeKeyboard&) { raise(SIGTERM); }},
      {"SIGHUP at exit", EXIT_MODE, SIGHUP, false, [](FakeKeyboard&) { raise(SIGHUP); }},
      {"the terminal gone", STARTUP_MODE, SIGHUP, false, [](FakeKeyboard& k) { k.ended = true; }},
      {"SIGTERM with room", STARTUP_MODE, SIGTERM, true, [](FakeKeyboard&) { raise(SIGTERM); }},
      {"the terminal gone with room", EXIT_MODE, SIGHUP, true, [](FakeKeyboard& k) { k.ended = true; }},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          install_signal_handlers();
          LentTestWaitRoutines routines{wait_state};
          routines.on_terminate = [] { std::_Exit(termination_signal()); };
          big_exit_and_init_files();
          if (c.room) {
            device->set_output_capacity(1 << 20);
            c.happen(keyboard);
          }
          clock.on_wait = [&](int64_t now) {
            if (now > 500) c.happen(keyboard);
          };
          send_files.send_command_file(c.mode, "");
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(c.code), "")
        << c.what;
  }
}
}  // namespace
