// ALT-R: a command line asked for in a window and run through the user's shell.
#pragma once
#include "services/external.h"

class Waiter;

class ExternalPrograms;
class Prompts;
struct Platform;
struct Settings;

constexpr int COMMAND_FIELD_CHARS = 252;
constexpr int COMMAND_FIELD_VIEW = 46;

class CommandPrompt {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  CommandPrompt(Platform& platform, Settings& settings, ExternalPrograms& external, Prompts& prompts, Waiter& wait_loop)
      : platform(platform), settings(settings), external(external), prompts(prompts), wait_loop(wait_loop) {}
  // The prompt, then the command (letters in lower case) or, for an empty one, an
  // interactive shell, run with hooks; ESC runs nothing.
  void run_command_prompt(const CommandHooks& hooks);

 private:
  Platform& platform;
  Settings& settings;
  ExternalPrograms& external;
  Prompts& prompts;
  Waiter& wait_loop;
};
