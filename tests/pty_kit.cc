#include "tests/pty_kit.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

extern char** environ;

namespace {
timespec monotonic_now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts;
}
}  // namespace

int64_t mono_ms() {
  timespec ts = monotonic_now();
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

double mono_s() {
  timespec ts = monotonic_now();
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

int remaining_ms(int64_t deadline) { return static_cast<int>(std::max<int64_t>(0, deadline - mono_ms())); }

void make_raw(int fd) {
  termios tio;
  if (tcgetattr(fd, &tio) != 0) return;
  cfmakeraw(&tio);
  tcsetattr(fd, TCSANOW, &tio);
}

ExecArgs::ExecArgs(std::vector<std::string> a, const std::vector<std::string>& extra, bool terminal)
    : args(std::move(a)) {
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  auto drop = [&](const std::string& name) {
    std::erase_if(env, [&](const std::string& e) { return name_of(e) == name; });
  };
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  if (terminal) {
    // The size comes from the pty; stale values from the test's own terminal would win.
    drop("LINES");
    drop("COLUMNS");
    drop("TERM");
    env.emplace_back("TERM=xterm-256color");
    // The screen is read as UTF-8; a test may ask for another locale.
    drop("LC_ALL");
    env.emplace_back("LC_ALL=C.UTF-8");
  }
  for (const std::string& entry : extra) {
    drop(name_of(entry));
    if (entry.find('=') != std::string::npos) env.push_back(entry);
  }
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
}

void ExecArgs::exec(const std::string& cwd) {
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
    dprintf(2, "harness: cannot enter %s: %s\r\n", cwd.c_str(), std::strerror(errno));
    _exit(127);
  }
  if (!args.empty()) execvpe(argv[0], argv.data(), envp.data());
  dprintf(2, "harness: cannot run %s: %s\r\n", args.empty() ? "(nothing)" : argv[0], std::strerror(errno));
  _exit(127);
}

pid_t start_in_pty(ExecArgs& args, const std::string& cwd, int rows, int cols, int* master) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  pid_t pid = forkpty(master, nullptr, nullptr, &ws);
  if (pid == 0) {
    close_range(3, ~0U, 0);  // the test's own ptys must not stay open in the program
    args.exec(cwd);
  }
  if (pid < 0) return -1;
  fcntl(*master, F_SETFD, FD_CLOEXEC);
  fcntl(*master, F_SETFL, fcntl(*master, F_GETFL) | O_NONBLOCK);
  return pid;
}

int free_tcp_port() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}
