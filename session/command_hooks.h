// What the session does around every external command.
#pragma once
#include "services/external.h"

// The TNC held off and the session log flushed before a command, the TNC
// released after it, a notice when the shell could not be started: what every
// external command of the session runs with.
CommandHooks session_command_hooks();
