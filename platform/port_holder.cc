#include "platform/port_holder.h"

#include <dirent.h>
#include <signal.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit/port_holder.h"

namespace {

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool running(int64_t pid) { return pid > 0 && pid != getpid() && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

std::string named(int64_t pid) {
  std::string comm = read_text("/proc/" + std::to_string(pid) + "/comm");
  while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0')) comm.pop_back();
  return (comm.empty() ? "" : comm + ", ") + "pid " + std::to_string(pid);
}

// The UUCP lock file that minicom, picocom and their kind leave: LCK..ttyUSB0.
int64_t lock_file_holder(const std::string& device) {
  std::string base = std::filesystem::path(device).filename().string();
  for (const char* dir : {"/run/lock/", "/var/lock/"}) {
    int64_t pid = lock_file_pid(read_text(dir + std::string("LCK..") + base));
    if (running(pid)) return pid;
  }
  return 0;
}

// A process with the tty open: the first one found among those we may look into.
int64_t open_file_holder(dev_t rdev) {
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  int64_t found = 0;
  while (dirent* entry = readdir(proc)) {
    if (!isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
    int64_t pid = std::atoll(entry->d_name);
    if (pid == getpid()) continue;
    std::string fds = "/proc/" + std::string(entry->d_name) + "/fd";
    DIR* dir = opendir(fds.c_str());
    if (!dir) continue;  // not ours to look into
    while (dirent* fd = readdir(dir)) {
      struct stat st;
      if (fd->d_name[0] == '.' || stat((fds + "/" + fd->d_name).c_str(), &st) != 0) continue;
      if (S_ISCHR(st.st_mode) && st.st_rdev == rdev) {
        found = pid;
        break;
      }
    }
    closedir(dir);
    if (found) break;
  }
  closedir(proc);
  return found;
}

}  // namespace

std::string port_holder(std::string_view path) {
  std::string name(path);
  struct stat st;
  if (stat(name.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return "";
  std::error_code error;
  std::string device = std::filesystem::canonical(name, error).string();
  int64_t pid = lock_file_holder(error ? name : device);
  if (!pid) {
    pid = flock_holder_pid(read_text("/proc/locks"), major(st.st_dev), minor(st.st_dev),
                           static_cast<uint64_t>(st.st_ino), getpid());
    if (!running(pid)) pid = 0;
  }
  if (!pid) pid = open_file_holder(st.st_rdev);
  return pid ? named(pid) : "";
}

std::string busy_port_reason(std::string_view path) {
  std::string holder = port_holder(path);
  return std::string(strerror(EBUSY)) + ": in use by another program" + (holder.empty() ? "" : " (" + holder + ")");
}
