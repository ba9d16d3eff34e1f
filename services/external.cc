#include "services/external.h"

#include <optional>

#include "kit/platform.h"
#include "kit/terminal_loan.h"
#include "platform/process.h"
#include "platform/temp_dir.h"
#include "wait/wait.h"

namespace {

// The value of NAME in env; nullopt when it is not set.
std::optional<std::string> lookup(const std::vector<std::string>& env, std::string_view name) {
  for (const std::string& e : env)
    if (e.size() > name.size() && e[name.size()] == '=' && e.compare(0, name.size(), name) == 0)
      return e.substr(name.size() + 1);
  return std::nullopt;
}

// env with NAME set to value (nullopt: removed).
void set_var(std::vector<std::string>& env, std::string_view name, const std::optional<std::string>& value) {
  std::erase_if(env, [&](const std::string& e) {
    return e.size() > name.size() && e[name.size()] == '=' && e.compare(0, name.size(), name) == 0;
  });
  if (value) env.push_back(std::string(name) + "=" + *value);
}

std::string base_name(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string with_reminder(std::string_view prompt) {
  return std::string(SHELL_REMINDER) + "\n" + std::string(prompt);
}

// Read last by every start-up file: the user's own files may have set PS1.
std::string reminder_and_exit() {
  std::string r = shell_quote(SHELL_REMINDER);
  return "case $PS1 in\n"
         "  " + r + "*) ;;\n"
         "  *) PS1=" + r + "'\n'\"$PS1\" ;;\n"
         "esac\n"
         "EXIT() { exit \"$@\"; }\n";
}

// Restores NAME in a start-up file to what the user had.
std::string restore(std::string_view name, const std::optional<std::string>& value) {
  if (!value) return "unset " + std::string(name) + "\n";
  return std::string(name) + "=" + shell_quote(*value) + "\nexport " + std::string(name) + "\n";
}

void interactive(ShellPlan& plan, const std::string& shell, const std::vector<std::string>& env,
                 std::string_view dir) {
  const std::string kind = base_name(shell);
  const std::string d(dir);
  if (dir.empty()) {
    plan.argv = {shell, "-i"};
  } else if (kind == "bash") {
    plan.argv = {shell, "--rcfile", d + "/bashrc", "-i"};
    plan.files.push_back({"bashrc", "if [ -f ~/.bashrc ]; then . ~/.bashrc; fi\n" + reminder_and_exit()});
  } else if (kind == "zsh") {
    // zsh finds every start-up file through ZDOTDIR: ours read the user's.
    std::optional<std::string> own = lookup(env, "ZDOTDIR");
    plan.argv = {shell, "-i"};
    set_var(plan.env, "ZDOTDIR", d);
    plan.files.push_back({".zshenv", restore("ZDOTDIR", own) +
                                         "if [ -f \"${ZDOTDIR:-$HOME}/.zshenv\" ]; then . \"${ZDOTDIR:-$HOME}/.zshenv\"; fi\n"
                                         "__pelmor_zdotdir=${ZDOTDIR-}\n"
                                         "ZDOTDIR=" + shell_quote(d) + "\n"});
    plan.files.push_back({".zshrc",
                          "if [ -n \"$__pelmor_zdotdir\" ]; then ZDOTDIR=$__pelmor_zdotdir; else unset ZDOTDIR; fi\n"
                          "unset __pelmor_zdotdir\n"
                          "if [ -f \"${ZDOTDIR:-$HOME}/.zshrc\" ]; then . \"${ZDOTDIR:-$HOME}/.zshrc\"; fi\n" +
                              reminder_and_exit()});
  } else {
    // An interactive POSIX shell reads the file that ENV names.
    std::optional<std::string> own = lookup(env, "ENV");
    plan.argv = {shell, "-i"};
    set_var(plan.env, "ENV", d + "/shrc");
    plan.files.push_back({"shrc", restore("ENV", own) +
                                      "if [ -n \"${ENV-}\" ] && [ -f \"$ENV\" ]; then . \"$ENV\"; fi\n" +
                                      reminder_and_exit()});
  }
}
}  // namespace

std::string shell_quote(std::string_view text) {
  std::string q = "'";
  for (char c : text) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

std::string user_shell(const std::vector<std::string>& env) {
  std::optional<std::string> shell = lookup(env, "SHELL");
  return shell && !shell->empty() ? *shell : "/bin/sh";
}

ShellPlan plan_command(std::string_view command, const std::vector<std::string>& env,
                       std::string_view dir) {
  ShellPlan plan;
  plan.env = env;
  const std::string shell = user_shell(env);
  set_var(plan.env, "PS1", with_reminder(lookup(env, "PS1").value_or("")));
  if (command.empty())
    interactive(plan, shell, env, dir);
  else
    plan.argv = {shell, "-c", std::string(command)};
  return plan;
}

std::string command_end_text(int exit_status) {
  // The command's last line may have no line end of its own.
  std::string text = "\n";
  if (exit_status != 0) text += "The command ended with exit status " + std::to_string(exit_status) + ".\n";
  return text + "Press any key to return to Pelmor";
}

namespace {
// Until a key, with the command's output still on the screen: the screen
// stays suspended meanwhile, so nothing of it may be drawn.
void wait_after_command(Platform& platform, Waiter& wait_loop, int exit_status) {
  if (!platform.keyboard) return;
  if (platform.console) {
    platform.console->print(command_end_text(exit_status));
    platform.console->flush();
  }
  wait_loop.wait_until(NO_DEADLINE, {.flush = false}, [&platform] { return platform.keyboard->take_key() >= 0; });
}

// The wait's service (our own TNC) goes on while the child has the terminal.
class ServiceWatch final : public ChildWatch {
 public:
  explicit ServiceWatch(Waiter& wait_loop) : wait_loop(wait_loop) {}
  void serve() override { wait_loop.serve_service(); }
  int due_ms() override { return wait_loop.service_due_ms(); }
  int wake_fd() override { return wait_loop.service_wake_fd(); }

 private:
  Waiter& wait_loop;
};

void run_shell(Platform& platform, Waiter& wait_loop, std::string_view command, bool wait_after,
               const CommandHooks& hooks) {
  std::optional<TempDir> dir;
  if (command.empty()) dir.emplace();
  ShellPlan plan = plan_command(command, current_environment(), dir && dir->ok() ? dir->path() : "");
  std::string reason;
  for (const ShellPlan::File& f : plan.files)
    if (!dir->write(f.name, f.content, reason)) {
      // Without its start-up file the shell still runs, without the reminder
      // but for the prompt variable.
      plan = plan_command(command, current_environment(), "");
      break;
    }

  hooks.before();
  int result = 0;
  {
    TerminalLoan loan(platform, true);
    int exit_status = 0;
    ServiceWatch watch(wait_loop);
    result = run_child(plan.argv, plan.env, reason, &exit_status, &watch);
    loan.take_keyboard_back();
    if (result == 0 && wait_after && !command.empty()) wait_after_command(platform, wait_loop, exit_status);
  }
  hooks.after();
  if (result != 0) hooks.not_started(plan.argv[0], reason);
}
}  // namespace

void ExternalPrograms::run_dos_command(std::string_view command, const CommandHooks& hooks) {
  run_shell(platform, wait_loop, command, false, hooks);
}

void ExternalPrograms::run_one_off_command(std::string_view command, const CommandHooks& hooks) {
  run_shell(platform, wait_loop, command, true, hooks);
}
