#include "bench/rig.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace bench {

SerialLine::SerialLine() {
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) {
    perror("openpty");
    exit(1);
  }
  device_ = ttyname(slave);
  make_raw(slave);
  make_raw(master_);
  close(slave);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

SerialLine::~SerialLine() { close(master_); }

bool SerialLine::peer_open() const {
  pollfd p{master_, 0, 0};
  poll(&p, 1, 0);
  return !(p.revents & POLLHUP);
}

size_t SerialLine::drain(std::string* into) {
  char buf[65536];
  size_t total = 0;
  for (ssize_t n; (n = read(master_, buf, sizeof buf)) > 0;) {
    if (into) into->append(buf, n);
    total += n;
  }
  return total;
}

Terminal::Terminal(const std::vector<std::string>& argv, const std::string& cwd) {
  vt_ = vterm_new(25, 80);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &Terminal::answer, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  ExecArgs exec_args(argv, {}, true);
  pid_ = start_in_pty(exec_args, cwd, 25, 80, &master_);
  if (pid_ < 0) {
    perror("forkpty");
    exit(1);
  }
}

Terminal::~Terminal() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) pump(10);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close(master_);
  vterm_free(vt_);
}

bool Terminal::read_all() {
  bool any = false;
  char buf[65536];
  for (;;) {
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) {
      vterm_input_write(vt_, buf, n);
      bytes_ += n;
      any = true;
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) eof_ = true;
    return any;
  }
}

void Terminal::pump(int ms) {
  double end = mono_s() + ms / 1000.0;
  for (;;) {
    int left = static_cast<int>((end - mono_s()) * 1000);
    if (left <= 0 || eof_) return;
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, left) > 0) read_all();
  }
}

bool Terminal::wait_for(std::string_view text, int timeout_ms) {
  double end = mono_s() + timeout_ms / 1000.0;
  for (;;) {
    read_all();
    if (shows(text)) return true;
    if (eof_ || mono_s() > end) return false;
    pollfd p{master_, POLLIN, 0};
    poll(&p, 1, 20);
  }
}

size_t Terminal::send_some(std::string_view s) {
  ssize_t r = write(master_, s.data(), s.size());
  return r > 0 ? static_cast<size_t>(r) : 0;
}

void Terminal::send(std::string_view s) {
  while (!s.empty() && !eof_) {
    size_t n = send_some(s);
    s.remove_prefix(n);
    if (n == 0) pump(1);
  }
}

std::string Terminal::row(int r) const {
  std::string out;
  for (int c = 0; c < 80; ++c) {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
    uint32_t ch = cell.chars[0];
    out += (ch == 0 || ch == static_cast<uint32_t>(-1)) ? ' ' : (ch < 0x80 ? static_cast<char>(ch) : '?');
  }
  return out;
}

bool Terminal::shows(std::string_view text) const {
  for (int r = 0; r < 25; ++r)
    if (row(r).find(text) != std::string::npos) return true;
  return false;
}

std::string Terminal::dump() const {
  std::string out;
  for (int r = 0; r < 25; ++r) out += "  |" + row(r) + "\n";
  return out;
}

void Terminal::answer(const char* s, size_t len, void* self) {
  [[maybe_unused]] ssize_t r = write(static_cast<Terminal*>(self)->master_, s, len);
}

double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t at = all.rfind(')');
  if (at == std::string::npos) return 0;
  // Fields after the name: state is field 3; utime 14, stime 15.
  std::vector<std::string> fields;
  size_t p = at + 2;
  while (p < all.size()) {
    size_t q = all.find(' ', p);
    if (q == std::string::npos) q = all.size();
    fields.push_back(all.substr(p, q - p));
    p = q + 1;
  }
  if (fields.size() < 13) return 0;
  double ticks = std::strtod(fields[11].c_str(), nullptr) + std::strtod(fields[12].c_str(), nullptr);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long status_kb(pid_t pid, std::string_view name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(std::string(name) + ":", 0) == 0) return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
  return -1;
}

SyscallCount count_syscalls(pid_t pid, double seconds, Terminal& term) {
  SyscallCount r;
  if (!on_path("strace")) {
    r.failure = "strace is not installed";
    return r;
  }
  std::filesystem::path out = std::filesystem::temp_directory_path() / ("pelmor-bench-strace-" + std::to_string(getpid()));
  std::string target = std::to_string(pid);
  pid_t tracer = fork();
  if (tracer == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execlp("strace", "strace", "-f", "-qq", "-c", "-o", out.c_str(), "-p", target.c_str(), nullptr);
    _exit(127);
  }
  // The span runs from the start of strace, which attaches within a few ms,
  // to its detach; the calls of the attach itself fall into it.
  const double start = mono_s();
  term.pump(static_cast<int>(seconds * 1000));
  r.seconds = mono_s() - start;
  kill(tracer, SIGINT);
  int status = 0;
  waitpid(tracer, &status, 0);
  std::ifstream in(out);
  std::stringstream all;
  all << in.rdbuf();
  r.table = all.str();
  std::error_code ignored;
  std::filesystem::remove(out, ignored);
  // The last line: "100.00  seconds  usecs/call  calls  [errors]  total".
  std::istringstream lines(r.table);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" total") == std::string::npos) continue;
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (w.size() < 5) continue;
    r.calls = std::strtol(w[3].c_str(), nullptr, 10);
    r.errors = w.size() >= 6 ? std::strtol(w[4].c_str(), nullptr, 10) : 0;
    r.ok = true;
  }
  if (!r.ok) r.failure = "no strace summary (is ptrace allowed here?)";
  return r;
}

bool on_path(const std::string& program) {
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  for (size_t i = 0; i <= p.size();) {
    size_t j = p.find(':', i);
    if (j == std::string::npos) j = p.size();
    if (access((p.substr(i, j - i) + "/" + program).c_str(), X_OK) == 0) return true;
    i = j + 1;
  }
  return false;
}

std::string machine() {
  std::string cpu = "unknown CPU";
  std::ifstream in("/proc/cpuinfo");
  for (std::string l; std::getline(in, l);)
    if (l.rfind("model name", 0) == 0) {
      cpu = l.substr(l.find(':') + 2);
      break;
    }
  utsname u{};
  uname(&u);
  return cpu + ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " CPUs, Linux " + u.release;
}

}  // namespace bench
