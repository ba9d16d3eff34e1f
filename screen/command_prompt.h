// ALT-R: a command line asked for in a window and run through the user's shell.
#pragma once
#include "services/external.h"

constexpr int COMMAND_FIELD_CHARS = 252;
constexpr int COMMAND_FIELD_VIEW = 46;

// The prompt, then the command (letters in lower case) or, for an empty one, an
// interactive shell, run with hooks; ESC runs nothing.
void run_command_prompt(const CommandHooks& hooks);
