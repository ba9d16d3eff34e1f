// Child programs that take over the terminal for a while: a command through the
// user's shell, an interactive shell, an external logger.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// The program's own environment, as NAME=value texts.
std::vector<std::string> current_environment();

// How long a child may take to end once this program has been asked to end.
constexpr int CHILD_GRACE_MS = 3000;

// What must go on while a child has the terminal (our own TNC's links): served
// on every look at the child, its time and its descriptor joining the wait's.
class ChildWatch {
 public:
  virtual ~ChildWatch() = default;
  virtual void serve() = 0;
  // Milliseconds until it is next due; < 0: no wish.
  virtual int due_ms() = 0;
  // Readable when it has something to take; -1: none.
  virtual int wake_fd() = 0;
};

// Runs argv (argv[0] looked up in PATH when it has no slash) with env as its
// whole environment and waits until it ends. On a controlling terminal the
// child gets it: its own process group in the foreground, so that Ctrl-C and
// Ctrl-Z reach the child and not this program, every signal at its default;
// afterwards the terminal comes back to this program's group. A child that
// stops is continued, as nobody here could resume it later. 0 once it has run,
// its end in exit_status when given (the exit code, or 128 + the signal that
// ended it, as a shell says it); -1 with the system's reason when it could not
// be started. SIGTERM or SIGHUP to this program while the child runs goes on
// to the child's group, and CHILD_GRACE_MS later the group is killed; the
// request stays for the caller to serve. watch, when given, is served all the while.
int run_child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              std::string& reason, int* exit_status = nullptr, ChildWatch* watch = nullptr);

// argv[0]'s path: itself when it holds a slash, otherwise the first executable
// file of that name in the directories of path (a PATH value); empty when none.
std::string find_program(std::string_view name, std::string_view path);
