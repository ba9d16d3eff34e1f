/*
 * Runs ser2net as a child process configured from a template. The constructor picks two ports and
 * writes the filled-in configuration to the scratch directory. start() forks the server on that
 * file and polls both ports until they are bound, while stop() ends and reaps it. pid_ links the
 * two: it is positive only while there is a child still to be reaped.
 */
#include "tests/ser2net_kit.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/pty_kit.h"

namespace {
constexpr const char* BINARY = "/usr/sbin/ser2net";

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains its own placeholder
  // cannot loop forever.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Someone listens on the port when it cannot be bound. A probe connection
// would not do: ser2net opens the device for it, and turns the test's own
// connection away ("Port's device already in use") until it has closed it again.
bool listening(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Only EADDRINUSE counts as taken; a bind that succeeds is undone by the close below.
  bool taken = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno == EADDRINUSE;
  close(fd);
  return taken;
}
}  // namespace

bool Ser2net::installed() { return access(BINARY, X_OK) == 0; }

Ser2net::Ser2net(std::string device) : device_(std::move(device)) {
  raw_ = free_tcp_port();
  do telnet_ = free_tcp_port();
  while (telnet_ == raw_);
  std::ifstream in(std::string(PELMOR_SOURCE_DIR) + "/tests/ser2net.yaml");
  std::stringstream yaml;
  yaml << in.rdbuf();
  std::string text = replace_all(yaml.str(), "@DEVICE@", device_);
  text = replace_all(text, "@RAW@", std::to_string(raw_));
  text = replace_all(text, "@TELNET@", std::to_string(telnet_));
  dir_.write("ser2net.yaml", text);
}

bool Ser2net::start() {
  // An earlier child must be gone first, or its bound ports would pass for the new one's.
  stop();
  ExecArgs args({BINARY, "-n", "-d", "-c", dir_.file("ser2net.yaml")}, {}, false);
  std::string log = dir_.file("ser2net.log");
  pid_ = fork();
  if (pid_ == 0) {
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    args.exec("");
  }
  if (pid_ < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return false;
  }
  const int64_t deadline = mono_ms() + 5000;
  while (mono_ms() < deadline) {
    if (listening(raw_) && listening(telnet_)) return true;
    int status;
    // An early exit ends the wait at once; clearing pid_ keeps stop() from signalling a reaped
    // process.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    usleep(20000);
  }
  // After a timeout pid_ stays set, so stop() still ends the child.
  ADD_FAILURE() << "ser2net did not start:\n" << this->log();
  return false;
}

void Ser2net::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string Ser2net::log() const { return dir_.read("ser2net.log"); }
