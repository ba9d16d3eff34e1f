// The port window's text: which port, what kind of line it is, and KISS where
// Pelmor's own TNC runs over it, in the status row's 22 columns.
#pragma once
#include <string>

struct Settings;

// Columns of the port window (0-21 of the status row).
constexpr size_t PORT_STATUS_WIDTH = 22;

// "F1=HELP COM1 9600 8N1" for a tty (no 8N1 above 9600 bit/s), "F1=HELP COM1
// TCP" for socket://, "COM1 9600 RFC2217" for a telnet port, "F1=HELP COM1
// KISS TCP" for our own TNC over raw TCP. Where all does not fit, the words
// that matter least go first: 8N1, then F1=HELP, then the port's name.
std::string port_status_text(const Settings& settings);
