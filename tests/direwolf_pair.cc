#include "tests/direwolf_pair.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/piped_program.h"
#include "tests/pty_kit.h"

namespace {

constexpr int KILL_GRACE_MS = 3000;
// A port picked free can be taken by someone else before direwolf binds it
// (tests run in parallel); then the whole pair starts again on new ports.
constexpr int START_ATTEMPTS = 3;
constexpr int LOG_TAIL_BYTES = 3000;

// direwolf 1.6 refuses a KISS or AGW port above the registered range (and
// falls back to its defaults, 8001 and 8000); the kernel's own picks of a free
// port mostly lie above it.
constexpr int MAX_TCP_PORT = 49151;
constexpr int MAX_PICKS = 1000;

// n distinct ports that are free now, none above max_port: each bound to port
// 0 (as direwolf binds, on every address), all held until the last is chosen.
bool free_ports(int type, int n, int max_port, std::vector<int>* ports, std::string* reason) {
  std::vector<int> fds;
  bool ok = true;
  for (int picks = 0; static_cast<int>(ports->size()) < n && ok; ++picks) {
    if (picks == MAX_PICKS) {
      *reason = "no free port up to " + std::to_string(max_port);
      ok = false;
      break;
    }
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t len = sizeof addr;
    ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
         getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    if (ok && ntohs(addr.sin_port) <= max_port) ports->push_back(ntohs(addr.sin_port));
    else if (!ok) *reason = std::string("no free port: ") + std::strerror(errno);
    if (fd >= 0) fds.push_back(fd);
  }
  for (int fd : fds) close(fd);
  return ok;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool write_file(const std::string& path, const std::string& text, std::string* reason) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (out.flush()) return true;
  *reason = "cannot write " + path;
  return false;
}

std::string tail(const std::string& text) {
  return text.size() <= LOG_TAIL_BYTES ? text : "..." + text.substr(text.size() - LOG_TAIL_BYTES);
}

// Whether pid (our child) is still there; reaps it when not.
bool alive(pid_t pid) {
  if (pid <= 0) return false;
  int status;
  return waitpid(pid, &status, WNOHANG) == 0;
}

}  // namespace

DirewolfPair::DirewolfPair(DirewolfPairTools tools) : tools_(std::move(tools)) {
  a_.name = "A";
  a_.call = std::string(CALL_A);
  b_.name = "B";
  b_.call = std::string(ECHO_CALL);
}

DirewolfPair::~DirewolfPair() { stop(); }

bool DirewolfPair::start(std::string* reason, int timeout_ms) {
  int64_t deadline = mono_ms() + timeout_ms;
  std::string why;
  for (int attempt = 1; attempt <= START_ATTEMPTS; ++attempt) {
    switch (start_once(&why, deadline)) {
      case Attempt::Ready:
        return true;
      case Attempt::PortTaken:
        stop();
        continue;
      case Attempt::Failed:
        break;
    }
    break;
  }
  *reason = why + "\n" + diagnostics();
  stop();
  return false;
}

DirewolfPair::Attempt DirewolfPair::start_once(std::string* reason, int64_t deadline) {
  std::string pattern = (std::filesystem::temp_directory_path() / "pelmor-direwolf-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    *reason = "mkdtemp " + pattern + ": " + std::strerror(errno);
    return Attempt::Failed;
  }
  root_ = pattern;
  a_.dir = root_ + "/a";
  b_.dir = root_ + "/b";
  std::error_code error;
  if (!std::filesystem::create_directory(a_.dir, error) || !std::filesystem::create_directory(b_.dir, error)) {
    *reason = "cannot make the modems' directories in " + root_;
    return Attempt::Failed;
  }

  std::vector<int> udp, tcp;
  if (!free_ports(SOCK_DGRAM, 2, 65535, &udp, reason) || !free_ports(SOCK_STREAM, 4, MAX_TCP_PORT, &tcp, reason))
    return Attempt::Failed;
  a_.udp_port = udp[0];
  b_.udp_port = udp[1];
  a_.peer_udp_port = b_.udp_port;
  b_.peer_udp_port = a_.udp_port;
  a_.kiss_port = tcp[0];
  a_.agw_port = tcp[1];
  b_.kiss_port = tcp[2];
  b_.agw_port = tcp[3];

  for (Modem* m : {&a_, &b_})
    if (!write_files(*m, reason) || !start_modem(*m, reason)) return Attempt::Failed;
  std::vector<std::string> echo_args = {tools_.echo};
  if (!tools_.greeting.empty()) echo_args.insert(echo_args.end(), {"--greeting", tools_.greeting});
  echo_args.insert(echo_args.end(), {std::to_string(b_.agw_port), std::string(ECHO_CALL),
                                     std::to_string(std::max(1, remaining_ms(deadline) / 1000))});
  echo_ = std::make_unique<PipedProgram>(echo_args);
  if (!echo_->started(reason)) return Attempt::Failed;

  const std::string kiss_ready =
      "Ready to accept KISS TCP client application 0 on port " + std::to_string(a_.kiss_port);
  const std::string echo_ready = "ready " + std::string(ECHO_CALL);
  bool modem_ready = false;
  for (;;) {
    for (Modem* m : {&a_, &b_}) {
      std::string log = log_of(*m);
      // direwolf goes on without a network port it cannot bind, and ends
      // (after some seconds) without its audio port.
      if (log.find("Address already in use") != std::string::npos || log.find("Couldn't bind") != std::string::npos) {
        *reason = "direwolf " + m->name + " found a port taken";
        return Attempt::PortTaken;
      }
      // A line of the configuration it did not take: the pair would not be what it claims.
      if (size_t bad = log.find("\nLine "); bad != std::string::npos) {
        *reason = "direwolf " + m->name + " refused its configuration: " +
                  log.substr(bad + 1, log.find('\n', bad + 1) - bad - 1);
        return Attempt::Failed;
      }
      if (!alive(m->pid)) {
        m->pid = -1;
        *reason = "direwolf " + m->name + " ended while starting";
        return Attempt::Failed;
      }
      if (m == &a_ && log.find(kiss_ready) != std::string::npos) modem_ready = true;
    }
    // The echo station reaching B's AGW port and registering is B's readiness.
    bool echo_done = echo_->wait_for_output(echo_ready, modem_ready ? std::min(remaining_ms(deadline), 100) : 0);
    if (modem_ready && echo_done) return Attempt::Ready;
    if (echo_->wait_exit(0) != PipedProgram::STILL_RUNNING) {
      *reason = "the echo station ended: " + echo_->error();
      return Attempt::Failed;
    }
    if (remaining_ms(deadline) == 0) {
      *reason = std::string("the pair was not ready in time: ") + (modem_ready ? "" : "A's KISS port is not open; ") +
                (echo_done ? "" : "the echo station is not registered with B");
      return Attempt::Failed;
    }
    if (!modem_ready) poll(nullptr, 0, std::min(remaining_ms(deadline), 50));
  }
}

bool DirewolfPair::write_files(const Modem& m, std::string* reason) const {
  // ALSA's file plugin hands the audio to the program on its pipe, each
  // transmission in one piece as direwolf drains it; the pacer plays it out
  // in real time. exec: the pacer is then direwolf's own child, in its group.
  std::string asoundrc = "pcm.air {\n"
                         "  type file\n"
                         "  slave.pcm \"null\"\n"
                         "  file \"|exec '" + tools_.pacer + "' " + std::to_string(m.peer_udp_port) + " " +
                         std::to_string(SAMPLE_RATE) + "\"\n"
                         "  format \"raw\"\n"
                         "}\n";
  // Short keying and no random wait: the channel has two stations and no noise.
  std::string conf = "ADEVICE udp:" + std::to_string(m.udp_port) + " air\n" +
                     "ARATE " + std::to_string(SAMPLE_RATE) + "\n"
                     "ACHANNELS 1\n"
                     "CHANNEL 0\n"
                     "MYCALL " + m.call + "\n"
                     "MODEM 1200\n"
                     "TXDELAY 10\n"
                     "TXTAIL 5\n"
                     "PERSIST 255\n"
                     "SLOTTIME 0\n"
                     "DWAIT 0\n"
                     "KISSPORT " + std::to_string(m.kiss_port) + "\n"
                     "AGWPORT " + std::to_string(m.agw_port) + "\n" + tools_.extra_config;
  return write_file(m.dir + "/.asoundrc", asoundrc, reason) && write_file(m.dir + "/direwolf.conf", conf, reason);
}

bool DirewolfPair::start_modem(Modem& m, std::string* reason) {
  // Its own HOME, so that ALSA reads its .asoundrc; and no ALSA settings of ours.
  ExecArgs args({tools_.direwolf, "-t", "0", "-c", "direwolf.conf"},
                {"HOME=" + m.dir, "XDG_CONFIG_HOME=" + m.dir + "/.config", "ALSA_CONFIG_PATH"}, false);
  std::string log = m.dir + "/direwolf.log";
  int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (log_fd < 0 || null_fd < 0) {
    *reason = "cannot open " + log;
    if (log_fd >= 0) close(log_fd);
    if (null_fd >= 0) close(null_fd);
    return false;
  }
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // Its own group holds it and the pacer it starts, for one signal to end both.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    dup2(null_fd, 0);
    dup2(log_fd, 1);
    dup2(log_fd, 2);
    close_range(3, ~0U, 0);
    args.exec(m.dir);
  }
  close(log_fd);
  close(null_fd);
  if (pid < 0) {
    *reason = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  setpgid(pid, pid);
  m.pid = pid;
  return true;
}

void DirewolfPair::stop_modem(Modem& m) {
  if (m.pid <= 0) return;
  kill(-m.pid, SIGTERM);
  int status;
  int64_t deadline = mono_ms() + KILL_GRACE_MS;
  while (waitpid(m.pid, &status, WNOHANG) == 0) {
    if (remaining_ms(deadline) == 0) {
      kill(-m.pid, SIGKILL);
      waitpid(m.pid, &status, 0);
      break;
    }
    poll(nullptr, 0, 10);
  }
  kill(-m.pid, SIGKILL);  // a pacer that outlived it
  wait_group_gone(m.pid, KILL_GRACE_MS);
  m.pid = -1;
}

void DirewolfPair::stop() {
  if (echo_) {
    echo_->stop();
    echo_.reset();
  }
  stop_modem(a_);
  stop_modem(b_);
  if (!root_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    root_.clear();
  }
}

std::string DirewolfPair::gensiot_client(int kiss_port) const {
  // An address, not "localhost": gensio asks the name server for that one.
  return "ax25(laddr=" + std::string(CALL_A) + ",addr=\"0," + std::string(ECHO_CALL) + "," + std::string(CALL_A) +
         "\"),kiss,tcp,127.0.0.1," + std::to_string(kiss_port ? kiss_port : a_.kiss_port);
}

bool DirewolfPair::wait_for_echo_event(std::string_view text, int timeout_ms) {
  return echo_ && echo_->wait_for_error(text, timeout_ms);
}

std::vector<pid_t> DirewolfPair::process_groups() const {
  std::vector<pid_t> groups;
  for (const Modem* m : {&a_, &b_})
    if (m->pid > 0) groups.push_back(m->pid);
  if (echo_ && echo_->pid() > 0) groups.push_back(echo_->pid());
  return groups;
}

std::string DirewolfPair::log_of(const Modem& m) const {
  return m.dir.empty() ? std::string() : read_file(m.dir + "/direwolf.log");
}

std::string DirewolfPair::diagnostics() const {
  if (echo_) echo_->poll_output();
  std::string out;
  for (const Modem* m : {&a_, &b_})
    out += "--- direwolf " + m->name + " (" + m->call + ", udp " + std::to_string(m->udp_port) + ", kiss " +
           std::to_string(m->kiss_port) + ", agw " + std::to_string(m->agw_port) + "):\n" + tail(log_of(*m)) + "\n";
  out += "--- echo station:\n" + (echo_ ? tail(echo_->error()) : std::string("(not running)")) + "\n";
  return out;
}
