// What the session does around every external command.
#pragma once

// The TNC held off and the session log flushed before a command, the TNC
// released after it, a notice when the shell could not be started.
void install_command_hooks();
