// The serial devices this machine has: what --list prints.
#pragma once
#include <string>
#include <vector>

// Where the system shows its devices; a test gives a tree of its own.
struct DeviceRoots {
  std::string dev = "/dev";
  std::string sys_tty = "/sys/class/tty";
};

// True when a UART stands behind the ttyS device at path (the serial driver
// knows its type).
using UartProbe = bool (*)(const std::string& path);
bool has_uart(const std::string& path);

// One entry a line: each /dev/serial/by-id link as "LINK -> TARGET", then the
// ttyUSB, ttyACM and ttyS devices (ttyS only with a UART, by the probe or by the
// type the system shows), each by kind and number. Missing roots list nothing.
std::vector<std::string> list_serial_ports(const DeviceRoots& roots = {}, UartProbe probe = has_uart);
