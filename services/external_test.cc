/*
 * Checks the planning of a shell or command as plain data, then runs real shells to see that
 * quoting and start-up files do what the plan promises, and last runs ExternalPrograms against a
 * fake screen and keyboard. The run tests read the user's shell from the process environment, so
 * the fixture swaps SHELL and puts it back. What the hooks are told goes into one static list,
 * which SetUp empties before each test. Children leave their results in files of a temporary
 * directory, which the tests read back after the run has returned.
 */
#include "services/external.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/platform.h"
#include "platform/temp_dir.h"
#include "tests/support/fake_keyboard.h"
#include "tests/support/fake_screen.h"
#include "tests/support/wait_kit.h"

namespace {

const std::string REMINDER(SHELL_REMINDER);

// The "=" is part of the prefix, so asking for ENV does not match ENVIRON=x. The first match wins,
// and "(unset)" keeps a missing variable apart from one set to nothing.
std::string value_of(const std::vector<std::string>& env, const std::string& name) {
  for (const std::string& e : env)
    if (e.rfind(name + "=", 0) == 0) return e.substr(name.size() + 1);
  return "(unset)";
}

TEST(PlanCommand, ACommandRunsThroughTheUsersShellWithTheReminderInPs1) {
  // The second row has SHELL set but empty and the third has none: both fall back to /bin/sh.
  // Without a PS1 the prompt is the reminder and its line end alone; with one, the user's prompt
  // follows on the next line.
  struct Case {
    std::vector<std::string> env;
    std::string shell;
    std::string ps1;
  } cases[] = {
      {{"SHELL=/bin/bash", "HOME=/h"}, "/bin/bash", REMINDER + "\n"},
      {{"SHELL=", "PS1=$ "}, "/bin/sh", REMINDER + "\n$ "},
      {{"PS1=\\u@\\h:\\w\\$ "}, "/bin/sh", REMINDER + "\n\\u@\\h:\\w\\$ "},
  };
  for (const Case& c : cases) {
    ShellPlan plan = plan_command("ls -l > list", c.env, "/tmp/d");
    EXPECT_EQ(plan.argv, (std::vector<std::string>{c.shell, "-c", "ls -l > list"}));
    EXPECT_EQ(value_of(plan.env, "PS1"), c.ps1);
    // The reminder travels in PS1 of the environment here, so nothing has to be written to disk.
    EXPECT_TRUE(plan.files.empty());
    // The size is tested first because the third row has a single entry and env[1] would lie
    // outside it.
    if (c.env.size() > 1 && c.env[1] == "HOME=/h") {
      EXPECT_EQ(value_of(plan.env, "HOME"), "/h");
    }
  }
}

TEST(PlanCommand, AnEmptyCommandStartsAnInteractiveShellWithItsOwnStartUpFile) {
  // Bash is told its start-up file by an argument, so its path stands in argv.
  ShellPlan bash = plan_command("", {"SHELL=/usr/bin/bash"}, "/tmp/d");
  EXPECT_EQ(bash.argv, (std::vector<std::string>{"/usr/bin/bash", "--rcfile", "/tmp/d/bashrc", "-i"}));
  ASSERT_EQ(bash.files.size(), 1u);
  EXPECT_EQ(bash.files[0].name, "bashrc");

  // For dash the file is named through ENV, which displaces the user's own value; the written file
  // therefore has to carry the old path, or the user's settings would be lost.
  ShellPlan sh = plan_command("", {"SHELL=/bin/dash", "ENV=/home/op/.shrc"}, "/tmp/d");
  EXPECT_EQ(sh.argv, (std::vector<std::string>{"/bin/dash", "-i"}));
  EXPECT_EQ(value_of(sh.env, "ENV"), "/tmp/d/shrc");
  ASSERT_EQ(sh.files.size(), 1u);
  EXPECT_NE(sh.files[0].content.find("ENV='/home/op/.shrc'"), std::string::npos);

  // Zsh looks for its start-up files in the directory ZDOTDIR names, so the plan gives the
  // directory and not a file.
  ShellPlan zsh = plan_command("", {"SHELL=/bin/zsh"}, "/tmp/d");
  EXPECT_EQ(zsh.argv, (std::vector<std::string>{"/bin/zsh", "-i"}));
  EXPECT_EQ(value_of(zsh.env, "ZDOTDIR"), "/tmp/d");
  EXPECT_EQ(zsh.files.size(), 2u);

  // With no directory to write to, bash must not be given --rcfile: the plan falls back to a plain
  // interactive shell.
  ShellPlan nowhere = plan_command("", {"SHELL=/bin/bash"}, "");
  EXPECT_EQ(nowhere.argv, (std::vector<std::string>{"/bin/bash", "-i"}));
  EXPECT_TRUE(nowhere.files.empty());
}

TEST(ShellQuote, SurvivesTheShell) {
  for (std::string text : {"plain", "it's", "$HOME `x` \"q\" \\", ""}) {
    // printf %s adds no line end, so the output can be compared with the text byte for byte. The
    // third text holds what double quotes would still expand: a variable, backquotes and a
    // backslash.
    std::string cmd = "printf %s " + shell_quote(text);
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[256];
    size_t n = fread(buf, 1, sizeof buf, p);
    pclose(p);
    EXPECT_EQ(std::string(buf, n), text);
  }
}

// The start-up file, read by the real shell after the user's own file set PS1:
// the reminder stands above the user's prompt, and EXIT ends the shell.
TEST(PlanCommand, StartUpFilesPutTheReminderAboveTheUsersOwnPromptAndDefineExit) {
  // Bash is tried with the file it reads by itself, sh with a file that has to be named in ENV.
  struct Case {
    const char* shell;
    const char* user_file;  // in HOME
    const char* env_name;   // the variable naming it, or none
  } cases[] = {
      {"/bin/bash", ".bashrc", nullptr},
      {"/bin/sh", "own_env", "ENV"},
  };
  for (const Case& c : cases) {
    if (!std::filesystem::exists(c.shell)) continue;
    TempDir home, dir;
    std::string reason;
    ASSERT_TRUE(home.write(c.user_file, "PS1='mine$ '\n", reason)) << reason;
    // PS1=old must lose: the user's file sets 'mine$ ' later, and the reminder has to end up above
    // that one.
    std::vector<std::string> env = {std::string("SHELL=") + c.shell, "HOME=" + home.path(), "PS1=old"};
    // ENV is pushed last on purpose: the script below takes it from env.back() and cuts off the
    // four characters of "ENV=".
    if (c.env_name) env.push_back(std::string(c.env_name) + "=" + home.path() + "/" + c.user_file);
    ShellPlan plan = plan_command("", env, dir.path());
    ASSERT_FALSE(plan.files.empty());
    for (auto& f : plan.files) ASSERT_TRUE(dir.write(f.name, f.content, reason));
    // A shell run with -c reads no interactive start-up file, so the script sources it by hand,
    // after setting HOME and ENV because std::system passes on the test's environment and not env.
    // PS1 is written out before EXIT, which ends the shell; the "|" behind it makes a stray
    // character at the end of the prompt show up.
    std::string script = "HOME=" + shell_quote(home.path()) + "; " + (c.env_name ? "ENV=" + shell_quote(env.back().substr(4)) + "; " : "") +
                         ". " + shell_quote(dir.path() + "/" + plan.files[0].name) +
                         "; printf '%s|' \"$PS1\" > " + shell_quote(dir.path() + "/out") + "; EXIT 7";
    std::string cmd = std::string(c.shell) + " -c " + shell_quote(script);
    // std::system gives a wait status, not the exit code, so it has to be taken apart before it is
    // compared with 7.
    int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << c.shell;
    std::ifstream in(dir.path() + "/out");
    std::stringstream out;
    out << in.rdbuf();
    EXPECT_EQ(out.str(), REMINDER + "\nmine$ |") << c.shell;
  }
}

// Writes down what the command's hooks were told.
struct RecordingHooks : CommandHooks {
  // The hooks are const, yet they can append through this reference because the list itself
  // belongs to someone else.
  std::vector<std::string>& calls;
  explicit RecordingHooks(std::vector<std::string>& to) : calls(to) {}
  void before() const override { calls.push_back("before"); }
  void after() const override { calls.push_back("after"); }
  void not_started(std::string_view shell, std::string_view reason) const override {
    calls.push_back("not started: " + std::string(shell) + ": " + std::string(reason));
  }
};

// The WaitKit base is built before the members, so platform and wait_loop exist when external
// binds to them. It keeps references, which is why the screen and keyboard put into platform in
// SetUp still reach it.
struct RunTest : ::testing::Test, WaitKit {
  ExternalPrograms external{platform, wait_loop};
  FakeScreen screen;
  FakeKeyboard keyboard;
  TempDir dir;
  static inline std::vector<std::string> calls;
  std::string saved_shell;
  bool had_shell = false;
  const RecordingHooks hooks{calls};

  void SetUp() override {
    platform.screen = &screen;
    platform.keyboard = &keyboard;
    calls.clear();
    // had_shell tells a SHELL that was empty from one that was not set, so that TearDown can
    // restore either state.
    if (const char* s = getenv("SHELL")) {
      had_shell = true;
      saved_shell = s;
    }
    setenv("SHELL", "/bin/sh", 1);
  }
  void TearDown() override {
    if (had_shell)
      setenv("SHELL", saved_shell.c_str(), 1);
    else
      unsetenv("SHELL");
    // The fake screen and keyboard are members and die before the base does, so platform must not
    // go on pointing at them.
    platform = Platform{};
  }
};

TEST_F(RunTest, RunsTheCommandWithTheTerminalHandedOverAndTheScreenRedrawn) {
  std::string file = dir.path() + "/made";
  // The child's own shell expands $PS1, so the file shows the environment it was really given. The
  // check is for a prefix because an inherited PS1 may follow the reminder.
  external.run_dos_command("echo \"$PS1\" > " + shell_quote(file), hooks);
  std::ifstream in(file);
  std::stringstream out;
  out << in.rdbuf();
  EXPECT_EQ(out.str().rfind(REMINDER + "\n", 0), 0u) << out.str();
  EXPECT_EQ(calls, (std::vector<std::string>{"before", "after"}));
  EXPECT_EQ(screen.suspends, 1);
  EXPECT_EQ(screen.redraws, 1);
  // The keyboard must be back in the program's hands once the command has ended.
  EXPECT_FALSE(keyboard.suspended);
  // The program's own environment is not the child's.
  EXPECT_EQ(getenv("PS1") == nullptr || std::string(getenv("PS1")).rfind(REMINDER, 0) != 0, true);
}

TEST_F(RunTest, AShellThatCannotStartIsReportedAndTheScreenStillComesBack) {
  setenv("SHELL", "/nonexistent/shell", 1);
  external.run_dos_command("true", hooks);
  // after comes before not_started: what was held off is released even when nothing ran, and the
  // operator is told last.
  EXPECT_EQ(calls, (std::vector<std::string>{"before", "after",
                                             "not started: /nonexistent/shell: No such file or directory"}));
  EXPECT_EQ(screen.redraws, 1);

  std::string reason;
  // This file exists but may not be executed, so the reason differs from that for a missing shell.
  ASSERT_TRUE(dir.write("plain", "not a program", reason));
  setenv("SHELL", (dir.path() + "/plain").c_str(), 1);
  calls.clear();
  external.run_dos_command("true", hooks);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2], "not started: " + dir.path() + "/plain: Permission denied");
}
TEST_F(RunTest, TheChildGetsNoDescriptorOfTheProgramButTheTerminalOnes) {
  // A plain fopen leaves the descriptor open across exec, so the child would inherit it unless the
  // run prevents that. The log stays open in this process until the command is over; $$ in the
  // command is the child shell's own process number.
  FILE* log = std::fopen((dir.path() + "/log").c_str(), "w");  // as the session log is opened
  ASSERT_NE(log, nullptr);
  int fd = fileno(log);
  std::string probe = dir.path() + "/probe";
  external.run_dos_command(
      "if [ -e /proc/$$/fd/" + std::to_string(fd) + " ]; then echo open; else echo closed; fi > " + shell_quote(probe),
      hooks);
  std::fclose(log);
  std::ifstream in(probe);
  std::stringstream out;
  out << in.rdbuf();
  EXPECT_EQ(out.str(), "closed\n");
}

}  // namespace
