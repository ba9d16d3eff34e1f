#include "platform/serial_ports.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <tuple>

namespace fs = std::filesystem;

namespace {
constexpr std::string_view KINDS[] = {"ttyUSB", "ttyACM", "ttyS"};

struct Device {
  int kind;    // index into KINDS
  long number;
  std::string name;
};

// ttyUSB0 and the like; false for anything else (tty1, ttyS, ttyUSBx, ttyAMA0).
bool parse_name(const std::string& name, Device& device) {
  for (int k = 0; k < static_cast<int>(std::size(KINDS)); ++k) {
    std::string_view kind = KINDS[k];
    if (!name.starts_with(kind) || name.size() == kind.size() || name.size() > kind.size() + 6) continue;
    std::string_view digits = std::string_view(name).substr(kind.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    device = {k, std::stol(std::string(digits)), name};
    return true;
  }
  return false;
}

// The UART type the serial core shows in sysfs, for a device we may not open.
bool sysfs_has_uart(const fs::path& tty_dir) {
  std::ifstream in(tty_dir / "type");
  int type = 0;
  return in >> type && type != PORT_UNKNOWN;
}

void by_id_links(const DeviceRoots& roots, std::vector<std::string>& lines) {
  std::error_code error;
  const fs::path dir = fs::path(roots.dev) / "serial" / "by-id";
  std::vector<std::string> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
    std::error_code link_error;
    fs::path target = fs::read_symlink(entry.path(), link_error);
    if (link_error) continue;
    if (target.is_relative()) target = (dir / target).lexically_normal();
    found.push_back(entry.path().string() + " -> " + target.string());
  }
  std::sort(found.begin(), found.end());
  lines.insert(lines.end(), found.begin(), found.end());
}
}  // namespace

bool has_uart(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  serial_struct info{};
  bool known = ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
  ::close(fd);
  return known;
}

std::vector<std::string> list_serial_ports(const DeviceRoots& roots, UartProbe probe) {
  std::vector<std::string> lines;
  by_id_links(roots, lines);

  std::vector<Device> devices;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(roots.sys_tty, error)) {
    Device device;
    if (!parse_name(entry.path().filename().string(), device)) continue;
    // Only hardware has a device behind its class entry; the node must exist too.
    std::error_code e;
    if (!fs::exists(entry.path() / "device", e)) continue;
    const std::string node = (fs::path(roots.dev) / device.name).string();
    if (!fs::exists(node, e)) continue;
    if (KINDS[device.kind] == "ttyS" && !probe(node) && !sysfs_has_uart(entry.path())) continue;
    devices.push_back(device);
  }
  std::sort(devices.begin(), devices.end(),
            [](const Device& a, const Device& b) { return std::tie(a.kind, a.number) < std::tie(b.kind, b.number); });
  for (const Device& device : devices) lines.push_back((fs::path(roots.dev) / device.name).string());
  return lines;
}
