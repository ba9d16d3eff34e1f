// Other programs on the terminal for a while: a command line through the user's
// shell, or an interactive shell, with the TNC held off and the screen given
// back and redrawn when it ends.
#pragma once
#include <string>
#include <string_view>
#include <vector>

class Waiter;
struct Platform;

// The reminder above every prompt of a shell run from here.
constexpr std::string_view SHELL_REMINDER = "Type EXIT to return to Pelmor....";

// What the rooms above do around a command, handed in with it: hold the TNC
// off and flush the session log before it, release the TNC after it, and tell
// the operator when the shell could not be started at all. Each does nothing
// unless overridden.
class CommandHooks {
 public:
  virtual ~CommandHooks() = default;
  // Before the child starts.
  virtual void before() const {}
  // After it has ended (or could not start).
  virtual void after() const {}
  // The shell (or command) could not be started, for reason.
  virtual void not_started(std::string_view /*shell*/, std::string_view /*reason*/) const {}
};

// A child as the shell is to be started: its arguments, its whole environment,
// and start-up files to be written first into a private directory.
struct ShellPlan {
  struct File {
    std::string name;
    std::string content;
  };
  std::vector<std::string> argv;
  std::vector<std::string> env;
  std::vector<File> files;
};

// The user's shell: $SHELL of env when set and not empty, else /bin/sh.
std::string user_shell(const std::vector<std::string>& env);
// How command runs (through the shell with -c), or, when it is empty, an
// interactive shell whose prompt shows the reminder on a line of its own
// above the usual one and which EXIT ends as exit does; dir is where the
// start-up files will be (empty: none can be written).
ShellPlan plan_command(std::string_view command, const std::vector<std::string>& env,
                       std::string_view dir);
// text quoted for a POSIX shell.
std::string shell_quote(std::string_view text);

// What stands under a one-off command's output: the status when not 0, then
// "Press any key to return to Pelmor".
std::string command_end_text(int exit_status);

class ExternalPrograms {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  ExternalPrograms(Platform& platform, Waiter& wait_loop) : platform(platform), wait_loop(wait_loop) {}
  // Runs command through the user's shell, or an interactive shell when it is
  // empty, and returns when it has ended; every window is redrawn at once. hooks
  // run around it.
  void run_dos_command(std::string_view command, const CommandHooks& hooks);
  // As run_dos_command, but a command of its own (not the interactive shell)
  // leaves its output on the screen until a key, with its exit status when not 0.
  void run_one_off_command(std::string_view command, const CommandHooks& hooks);

 private:
  Platform& platform;
  Waiter& wait_loop;
};
