// ALT-R end to end: a command run through the user's shell, an interactive
// shell with its reminder, the terminal handed over and taken back.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

#include "tests/pelmor_session.h"

namespace {
constexpr int STATUS_ROW = 20;
constexpr std::string_view REMINDER = "Type EXIT to return to Pelmor....";

struct Shell : ::testing::Test {
  PelmorSession s;
  TerminalUnderTest& t() { return s.t(); }
  bool start(const std::string& shell) {
    return s.start_session({.env = {"SHELL=" + shell, "HOME=" + s.dir.path(), "PS1", "ENV"}});
  }
  void open_prompt() {
    t().send(keys::alt('r'));
    ASSERT_TRUE(t().wait_for_text(" Please enter the command now (ESC to abort)")) << t().screen_dump();
  }
  // The shell has shown its prompt since the program's output reached from.
  bool reminded_since(size_t from) {
    return t().wait_until([&] { return t().raw_output().find(REMINDER, from) != std::string::npos; }, 5000);
  }
  // The program's own screen is back: the status row, the reminder gone.
  void expect_screen_back() {
    ASSERT_TRUE(t().wait_for_row(STATUS_ROW, "Pelmor Version 1.0", 5000)) << t().screen_dump();
    EXPECT_TRUE(t().wait_until([&] {
      for (int r = 0; r < t().rows(); ++r)
        if (t().row_text(r).find(REMINDER) != std::string::npos || t().row_text(r).find("printed") != std::string::npos)
          return false;
      return true;
    })) << t().screen_dump();
  }
};

// What the terminal showed before the full screen began (the version
// advisory here) is no part of a command's output.
TEST(ShellScreen, ACommandRunsOnACleanScreen) {
  PelmorSession s;
  s.start({.ignore_ver = false, .env = {"SHELL=/bin/sh", "HOME=" + s.dir.path(), "PS1", "ENV"}});
  TerminalUnderTest& t = s.t();
  ASSERT_TRUE(t.wait_for_text("Press any key to continue......", 5000)) << t.screen_dump();
  t.send(" ");
  ASSERT_TRUE(t.wait_for_text("Press any key to begin.....", 5000)) << t.screen_dump();
  t.send(" ");
  ASSERT_TRUE(t.wait_for_text("Pelmor Version 1.0", 5000)) << t.screen_dump();
  t.send(keys::alt('r'));
  ASSERT_TRUE(t.wait_for_text(" Please enter the command now (ESC to abort)")) << t.screen_dump();
  t.send("echo RUNNING");
  t.send(keys::ENTER);
  ASSERT_TRUE(t.wait_for_text("Press any key to return to Pelmor", 5000)) << t.screen_dump();
  EXPECT_TRUE(t.wait_for_text("RUNNING")) << t.screen_dump();
  EXPECT_EQ(t.screen_dump().find("Greetings!"), std::string::npos) << t.screen_dump();
  EXPECT_EQ(t.screen_dump().find("Press any key to continue"), std::string::npos) << t.screen_dump();
  t.send(" ");
  ASSERT_TRUE(t.wait_for_text("Pelmor Version 1.0", 5000)) << t.screen_dump();
}

// As vim's :! does: the output stays to be read, and the key that ends the
// wait goes nowhere else.
TEST_F(Shell, ACommandRunsAsTypedAndItsOutputStaysUntilAKey) {
  const struct {
    const char* command;
    const char* status;  // empty: none shown
  } cases[] = {
      {"echo HELLO > Out.TXT; echo PRINTED; exit 3", "The command ended with exit status 3."},
      {"echo HELLO > Out.TXT; echo PRINTED", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    PelmorSession s;
    ASSERT_TRUE(s.start_session({.env = {"SHELL=/bin/sh", "HOME=" + s.dir.path(), "PS1", "ENV"}}));
    TerminalUnderTest& t = s.t();
    t.send("before\r");
    ASSERT_TRUE(s.tnc.wait_for_bytes("before\r"));
    t.send(keys::alt('r'));
    ASSERT_TRUE(t.wait_for_text(" Please enter the command now (ESC to abort)")) << t.screen_dump();
    t.send(c.command);
    ASSERT_TRUE(t.wait_for_text(std::string(c.command).substr(0, 20))) << t.screen_dump();
    t.send(keys::ENTER);
    ASSERT_TRUE(t.wait_for_text("Press any key to return to Pelmor", 5000)) << t.screen_dump();
    EXPECT_EQ(s.dir.read("Out.TXT"), "HELLO\n");
    EXPECT_FALSE(s.dir.exists("out.txt"));
    EXPECT_TRUE(t.wait_for_text("PRINTED")) << t.screen_dump();
    if (*c.status) EXPECT_TRUE(t.wait_for_text(c.status)) << t.screen_dump();
    else EXPECT_EQ(t.raw_output().find("exit status"), std::string::npos);
    // Still waiting: the screen is not drawn back over the output.
    t.wait_quiet(300);
    EXPECT_TRUE(t.wait_for_text("PRINTED")) << t.screen_dump();
    EXPECT_FALSE(t.wait_for_row(STATUS_ROW, "Pelmor Version 1.0", 10)) << t.screen_dump();
    t.send("x");
    ASSERT_TRUE(t.wait_for_row(STATUS_ROW, "Pelmor Version 1.0", 5000)) << t.screen_dump();
    EXPECT_EQ(t.row_text(21), "before");  // the typing window as it was
    t.send("after\r");
    EXPECT_TRUE(s.tnc.wait_for_bytes("after\r", 5000)) << s.tnc.received();
    EXPECT_EQ(s.tnc.received(), "before\rafter\r") << "the key that ended the wait was typed";
    EXPECT_EQ(s.exit_program(), 0);
  }
}

TEST_F(Shell, AnInteractiveShellShowsTheReminderAndExitReturns) {
  ASSERT_TRUE(start("/bin/sh"));
  for (const char* leave : {"exit\r", "EXIT\r"}) {
    open_prompt();
    size_t from = t().raw_output().size();
    t().send(keys::ENTER);
    ASSERT_TRUE(reminded_since(from)) << t().screen_dump();
    // On a line of its own: the prompt's line below it holds nothing else yet.
    Cursor c = t().cursor();
    EXPECT_NE(t().row_text(c.row - 1).find(REMINDER), std::string::npos) << t().screen_dump();
    EXPECT_EQ(c.col, 0);
    EXPECT_TRUE(c.visible);  // the program hides it; the shell needs it
    // The TNC talks meanwhile; Ctrl-C is the shell's, not a 0x03 for the TNC.
    s.tnc.send("while you were away\r\n");
    from = t().raw_output().size();
    t().send("\x03");
    // The terminal throws away what was typed with the Ctrl-C: wait for the new prompt.
    ASSERT_TRUE(reminded_since(from)) << t().screen_dump();
    t().send("echo inside > inside\r");
    ASSERT_TRUE(t().wait_until([&] { return s.dir.exists("inside"); }, 5000)) << t().screen_dump();
    std::filesystem::remove(s.dir.file("inside"));
    t().send(leave);
    expect_screen_back();
    EXPECT_TRUE(t().wait_for_text("while you were away", 5000)) << t().screen_dump();
    s.tnc.send("\r\n");
  }
  t().send("typed\r");
  ASSERT_TRUE(s.tnc.wait_for_bytes("typed\r", 5000));
  EXPECT_EQ(s.tnc.received().find('\x03'), std::string::npos);
}

TEST_F(Shell, BashShowsTheReminderAboveThePromptTheUsersBashrcSets) {
  if (!std::filesystem::exists("/bin/bash")) GTEST_SKIP() << "no bash";
  s.dir.write(".bashrc", "PS1='mine$ '\n");
  ASSERT_TRUE(start("/bin/bash"));
  open_prompt();
  t().send(keys::ENTER);
  ASSERT_TRUE(t().wait_until([&] { return t().row_text(t().cursor().row).rfind("mine$", 0) == 0; }, 5000))
      << t().screen_dump();
  EXPECT_EQ(t().row_text(t().cursor().row - 1), REMINDER) << t().screen_dump();
  t().send("EXIT\r");
  expect_screen_back();
}

TEST_F(Shell, AShellThatCannotStartIsReported) {
  ASSERT_TRUE(start(s.dir.file("no-such-shell")));
  open_prompt();
  t().send("ls\r");
  ASSERT_TRUE(t().wait_for_text("no-such-shell:", 5000)) << t().screen_dump();
  EXPECT_TRUE(t().wait_for_text("No such file or directory"));
  ASSERT_TRUE(t().wait_for_row(STATUS_ROW, "Pelmor Version 1.0"));
}
TEST_F(Shell, CtrlZStopsNeitherTheProgramNorTheCommandForGood) {
  ASSERT_TRUE(start("/bin/sh"));
  open_prompt();
  t().send("touch started; sleep 1; touch made\r");
  ASSERT_TRUE(t().wait_until([&] { return s.dir.exists("started"); }, 5000)) << t().screen_dump();
  t().send("\x1a");  // Ctrl-Z: the command's group stops, and is continued
  ASSERT_TRUE(t().wait_until([&] { return s.dir.exists("made"); }, 8000)) << t().screen_dump();
  ASSERT_TRUE(t().wait_for_text("Press any key to return to Pelmor", 5000)) << t().screen_dump();
  t().send(" ");
  expect_screen_back();
  t().send("after\r");
  EXPECT_TRUE(s.tnc.wait_for_bytes("after\r", 5000));
}

// Asked to end while a command runs that ignores SIGINT and SIGTERM: the
// command's group is told, killed after the grace, and the program ends in
// order with the first signal's code; the SIGHUP after it changes nothing.
TEST_F(Shell, SigtermWhileACommandIgnoresItEndsTheProgramInOrderWithItsCode) {
  ASSERT_TRUE(start("/bin/sh"));
  t().send(keys::alt('l'));
  ASSERT_TRUE(t().wait_for_text(" Please enter the log filename now (ESC to abort)")) << t().screen_dump();
  t().send("child.log\r");
  ASSERT_TRUE(t().wait_until([&] { return s.dir.exists("child.log"); }, 5000)) << t().screen_dump();
  open_prompt();
  t().send("trap '' 2 15; touch started; sleep 60\r");
  ASSERT_TRUE(t().wait_until([&] { return s.dir.exists("started"); }, 5000)) << t().screen_dump();
  const auto start = std::chrono::steady_clock::now();
  t().signal(SIGTERM);
  t().wait_quiet(200);
  t().signal(SIGHUP);
  // The grace is 3 s; the margin is for a loaded machine, and far below the command's minute.
  EXPECT_EQ(t().wait_exit(30000), 128 + SIGTERM);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_TRUE(s.dir.read("child.log").find("\r\nPelmor:  log closed on ") != std::string::npos)
      << s.dir.read("child.log");
}
// The port pulled while a shell holds the TNC off, and plugged back in while
// the shell still runs or after it: the port reopened takes text again at
// once, whatever the hold-off left on the old one.
TEST_F(Shell, APortPulledDuringAShellIsReopenedAndReceivesAgain) {
  for (bool back_during_shell : {true, false}) {
    SCOPED_TRACE(back_during_shell ? "back during the shell" : "back after it");
    PelmorSession session;
    ASSERT_TRUE(session.start_session({.env = {"SHELL=/bin/sh", "HOME=" + session.dir.path(), "PS1", "ENV"}}));
    TerminalUnderTest& term = session.t();
    session.tnc.send("before the shell\r");
    ASSERT_TRUE(term.wait_for_text("before the shell", 5000));
    term.send(keys::alt('r'));
    ASSERT_TRUE(term.wait_for_text(" Please enter the command now (ESC to abort)")) << term.screen_dump();
    size_t from = term.raw_output().size();
    term.send(keys::ENTER);
    ASSERT_TRUE(term.wait_until([&] { return term.raw_output().find(REMINDER, from) != std::string::npos; }, 5000));
    session.tnc.send("while the shell runs\r");
    session.tnc.close_master();
    if (back_during_shell) session.tnc.reopen();
    term.send("exit\r");
    ASSERT_TRUE(term.wait_for_row(STATUS_ROW, "Pelmor Version 1.0", 5000)) << term.screen_dump();
    if (!back_during_shell) {
      ASSERT_TRUE(term.wait_for_text("is gone:", 5000)) << term.screen_dump();
      session.tnc.reopen();
    }
    ASSERT_TRUE(term.wait_for_text("is back.", 10000)) << term.screen_dump();
    ASSERT_TRUE(session.tnc.wait_for_peer());
    session.tnc.send("after the reopen\r");
    EXPECT_TRUE(term.wait_for_text("after the reopen", 5000)) << term.screen_dump();
    term.send("typed after\r");
    EXPECT_TRUE(session.tnc.wait_for_bytes("typed after\r", 5000));
    EXPECT_EQ(session.exit_program(), 0);
  }
}
}  // namespace
