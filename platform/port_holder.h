// Which program holds a serial port that would not open ("Device or resource
// busy"), as far as the system tells: its lock file, /proc/locks, or the open
// files of the processes we may look into.
#pragma once
#include <string>
#include <string_view>

// "picocom, pid 1234" for the program holding the tty at path; "pid 1234"
// when its name cannot be read; empty when nothing tells.
std::string port_holder(std::string_view path);

// The reason for a busy port as the operator reads it: the system's words,
// that another program has it, and which one where that is known.
std::string busy_port_reason(std::string_view path);
