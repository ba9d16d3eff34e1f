// Receive throughput, side by side: the same 2 MB of mixed TNC text pushed
// through a pty pair (the serial line) into Pelmor, picocom and tio, each in a
// terminal pty whose output libvterm interprets, until the last line is on
// that screen. Also Pelmor's CPU per MB, peak memory and idle CPU, and a second
// Pelmor run with the session log open, its file checked against the streams.
//
//   build/receive_bench [--bytes N] [--rounds N] [--idle-seconds S] [--only pelmor|picocom|tio]
//                       [--pelmor BINARY]   (another build of Pelmor, to compare)
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/pty_kit.h"
#include "tools/tncsim/flood.h"

namespace {

constexpr int SETUP_TIMEOUT_MS = 10000;
constexpr int RUN_TIMEOUT_MS = 120000;

// The serial line: the TNC's end (master) held here, the slave's path given to the program.
struct SerialLine {
  int master = -1;
  std::string device;

  SerialLine() {
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
      perror("openpty");
      exit(1);
    }
    device = ttyname(slave);
    make_raw(slave);
    make_raw(master);
    close(slave);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  ~SerialLine() { close(master); }
  // The program holds the slave open: no hang-up on the master.
  bool peer_open() const {
    pollfd p{master, 0, 0};
    poll(&p, 1, 0);
    return !(p.revents & POLLHUP);
  }
  // What the program sent to the TNC; thrown away.
  void drain() {
    char buf[4096];
    while (read(master, buf, sizeof buf) > 0) {}
  }
};

// The terminal every program writes to: an 80 x 25 pty read into libvterm.
class Terminal {
 public:
  Terminal(const std::vector<std::string>& argv, const std::string& cwd) {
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
  ~Terminal() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) pump(10);
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    vterm_free(vt_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  int fd() const { return master_; }
  pid_t pid() const { return pid_; }
  uint64_t bytes() const { return bytes_; }
  bool ended() const { return eof_; }

  // Everything waiting now; true when something came.
  bool read_all() {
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
  void pump(int ms) {
    double end = mono_s() + ms / 1000.0;
    for (;;) {
      int left = static_cast<int>((end - mono_s()) * 1000);
      if (left <= 0 || eof_) return;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, left) > 0) read_all();
    }
  }
  bool wait_for(std::string_view text, int timeout_ms) {
    double end = mono_s() + timeout_ms / 1000.0;
    for (;;) {
      read_all();
      if (shows(text)) return true;
      if (eof_ || mono_s() > end) return false;
      pollfd p{master_, POLLIN, 0};
      poll(&p, 1, 20);
    }
  }
  void send(std::string_view s) { [[maybe_unused]] ssize_t r = write(master_, s.data(), s.size()); }

  std::string row(int r) const {
    std::string out;
    for (int c = 0; c < 80; ++c) {
      VTermScreenCell cell;
      vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
      uint32_t ch = cell.chars[0];
      out += (ch == 0 || ch == static_cast<uint32_t>(-1)) ? ' ' : (ch < 0x80 ? static_cast<char>(ch) : '?');
    }
    return out;
  }
  bool shows(std::string_view text) const {
    for (int r = 0; r < 25; ++r)
      if (row(r).find(text) != std::string::npos) return true;
    return false;
  }
  std::string dump() const {
    std::string out;
    for (int r = 0; r < 25; ++r) out += "  |" + row(r) + "\n";
    return out;
  }

 private:
  static void answer(const char* s, size_t len, void* self) {
    [[maybe_unused]] ssize_t r = write(static_cast<Terminal*>(self)->master_, s, len);
  }

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  pid_t pid_ = -1;
  int master_ = -1;
  bool eof_ = false;
  uint64_t bytes_ = 0;
};

// CPU seconds of a process, all its threads.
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

// A field of /proc/<pid>/status in kB (VmHWM, VmRSS), -1 when absent.
long status_kb(pid_t pid, std::string_view name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(std::string(name) + ":", 0) == 0) return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
  return -1;
}

struct Result {
  std::string name;
  bool ok = false;
  std::string failure;
  std::vector<double> seconds;  // one per round
  uint64_t stream_bytes = 0;    // one round's
  uint64_t terminal_bytes = 0;  // what the program wrote to its terminal, all rounds
  double cpu_s = 0;             // all rounds
  long peak_kb = -1;
  std::optional<double> idle_percent;
  uint64_t log_bytes = 0;  // the session log's text, all rounds, when it was on

  double median_seconds() const {
    std::vector<double> s = seconds;
    std::sort(s.begin(), s.end());
    size_t n = s.size();
    return n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
  }
  double bytes_per_s() const { return stream_bytes / median_seconds(); }
};

std::string marker(int round) { return "=== END OF BENCHMARK STREAM " + std::to_string(round + 1) + " ==="; }

// The flood, then the round's marker on a line of its own.
std::string make_stream(uint64_t bytes, int round) {
  tncsim::Flood flood(bytes);
  std::string s;
  s.reserve(bytes + 64);
  for (std::string part; !(part = flood.next(65536)).empty();) s += part;
  return s + "\r\n" + marker(round) + "\r\n";
}

// Writes the stream into the serial line as fast as the program takes it and
// reads the terminal meanwhile; done when the marker is on the screen.
bool push_stream(SerialLine& line, Terminal& term, const std::string& stream, std::string_view mark, Result& r) {
  size_t sent = 0;
  double start = mono_s();
  double deadline = start + RUN_TIMEOUT_MS / 1000.0;
  for (;;) {
    pollfd fds[2] = {{line.master, static_cast<short>(POLLIN | (sent < stream.size() ? POLLOUT : 0)), 0},
                     {term.fd(), POLLIN, 0}};
    poll(fds, 2, 50);
    if (fds[0].revents & POLLIN) line.drain();
    if (sent < stream.size() && (fds[0].revents & POLLOUT)) {
      ssize_t n = write(line.master, stream.data() + sent, stream.size() - sent);
      if (n > 0) sent += n;
    }
    if ((fds[1].revents & (POLLIN | POLLHUP)) && term.read_all() && sent == stream.size() && term.shows(mark))
      break;
    if (term.ended()) {
      r.failure = "the program ended";
      return false;
    }
    if (mono_s() > deadline) {
      r.failure = "timed out with " + std::to_string(stream.size() - sent) + " bytes unsent";
      return false;
    }
  }
  r.seconds.push_back(mono_s() - start);
  r.stream_bytes = stream.size();
  // The text just before the marker must be on the screen too, beginning
  // with its line number: nothing dropped at the end.
  std::string_view text(stream);
  text.remove_suffix(mark.size() + 4);
  size_t line_start = text.rfind("\r\n", text.size() - 3) + 2;
  std::string_view last = text.substr(line_start, 24);
  if (!term.shows(last)) {
    r.failure = "the last line, \"" + std::string(last) + "\", is not on the screen\n" + term.dump();
    return false;
  }
  return true;
}

// Before the stream: the program holds the line and draws nothing more.
bool settle(SerialLine& line, Terminal& term, Result& r) {
  double end = mono_s() + SETUP_TIMEOUT_MS / 1000.0;
  while (!line.peer_open()) {
    term.pump(10);
    if (term.ended() || mono_s() > end) {
      r.failure = "never opened the serial line\n" + term.dump();
      return false;
    }
  }
  term.pump(300);
  line.drain();
  return true;
}

// Every round through the one running program, a pause between rounds.
bool push_rounds(SerialLine& line, Terminal& term, const std::vector<std::string>& streams, Result& r) {
  uint64_t before = term.bytes();
  double cpu0 = cpu_seconds(term.pid());
  for (size_t i = 0; i < streams.size(); ++i) {
    if (i > 0) term.pump(200);
    if (!push_stream(line, term, streams[i], marker(static_cast<int>(i)), r)) return false;
  }
  r.cpu_s = cpu_seconds(term.pid()) - cpu0;
  r.peak_kb = status_kb(term.pid(), "VmHWM");
  r.terminal_bytes = term.bytes() - before;
  r.ok = true;
  return true;
}

// What the session log must hold of a stream: every byte but the BELs and the
// line feeds, each carriage return as CR LF.
std::string logged_text(const std::string& stream) {
  std::string out;
  out.reserve(stream.size());
  for (char c : stream) {
    if (c == '\n' || c == '\a') continue;
    if (c == '\r') out += '\r';
    out += c == '\r' ? '\n' : c;
  }
  return out;
}

// ALT-L, a name, Enter; true once the notice has come and gone.
bool open_session_log(Terminal& term, const std::string& name, Result& r) {
  term.send("\x1bl");
  if (!term.wait_for("Please enter the log filename", 3000)) {
    r.failure = "no ALT-L prompt\n" + term.dump();
    return false;
  }
  term.send(name + "\r");
  if (!term.wait_for("Now logging to:", 3000)) {
    r.failure = "the session log did not open\n" + term.dump();
    return false;
  }
  for (double end = mono_s() + 5; term.shows("Now logging to:");) {
    term.pump(50);
    if (mono_s() > end) return false;
  }
  return true;
}

// ALT-L again, then the file against the streams, byte for byte.
void check_session_log(Terminal& term, const std::filesystem::path& file, const std::vector<std::string>& streams,
                       Result& r) {
  term.send("\x1bl");
  if (!term.wait_for("logging is OFF", 5000)) {
    r.ok = false;
    r.failure = "the session log did not close\n" + term.dump();
    return;
  }
  std::ifstream in(file, std::ios::binary);
  std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  constexpr std::string_view HEADER = "\r\n*******  And thus did speak YOUR TNC  ********\r\n";
  size_t body = log.find(HEADER);
  size_t closed = log.rfind("\r\nPelmor:  log closed on ");
  std::string want;
  for (const std::string& s : streams) want += logged_text(s);
  if (body == std::string::npos || closed == std::string::npos || closed < body) {
    r.ok = false;
    r.failure = "the session log lacks its TNC header or closing stamp";
    return;
  }
  std::string got = log.substr(body + HEADER.size(), closed - body - HEADER.size());
  r.log_bytes = got.size();
  if (got != want) {
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    r.ok = false;
    r.failure = "the session log differs from the stream at byte " + std::to_string(at) + " of " +
                std::to_string(want.size()) + " (it holds " + std::to_string(got.size()) + ")";
  }
}

Result run_pelmor(const std::string& binary, const std::vector<std::string>& streams, int idle_seconds,
                  bool logging) {
  Result r;
  r.name = logging ? "pelmor+log" : "pelmor";
  SerialLine line;
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("pelmor-bench-" + std::to_string(getpid()) + (logging ? "-log" : ""));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "pelmor.cfg") << "COM1DEVICE " << line.device << "\nSOUND OFF\nMORSESPEED 0\n";
  std::ofstream(dir / "ignore.ver");
  {
    Terminal term({binary}, dir.string());
    if (!term.wait_for("Press any key to begin.....", SETUP_TIMEOUT_MS)) {
      r.failure = "no title screen\n" + term.dump();
    } else {
      term.send(" ");
      if (!term.wait_for("Pelmor Version", 3000)) r.failure = "no status row\n" + term.dump();
    }
    if (logging) {
      if (r.failure.empty() && settle(line, term, r) && open_session_log(term, "bench.log", r) &&
          push_rounds(line, term, streams, r))
        check_session_log(term, dir / "bench.log", streams, r);
    } else if (r.failure.empty() && settle(line, term, r) && push_rounds(line, term, streams, r) &&
               idle_seconds > 0) {
      term.pump(500);  // the last flush and the wake-ups after the burst
      double c0 = cpu_seconds(term.pid()), t0 = mono_s();
      term.pump(idle_seconds * 1000);
      r.idle_percent = 100.0 * (cpu_seconds(term.pid()) - c0) / (mono_s() - t0);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return r;
}

Result run_peer(const std::string& name, std::vector<std::string> argv, const std::vector<std::string>& streams) {
  Result r;
  r.name = name;
  SerialLine line;
  argv.push_back(line.device);
  Terminal term(argv, "");
  if (settle(line, term, r)) push_rounds(line, term, streams, r);
  if (!r.ok && r.failure.empty()) r.failure = "failed";
  return r;
}

bool on_path(const std::string& program) {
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

double mb(double bytes) { return bytes / (1024.0 * 1024.0); }

}  // namespace

int main(int argc, char** argv) {
  uint64_t bytes = 2 * 1024 * 1024;
  int idle_seconds = 10;
  int rounds = 5;
  std::string only;
  std::string pelmor_binary = PELMOR_BINARY;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--bytes" && i + 1 < argc) bytes = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--idle-seconds" && i + 1 < argc) idle_seconds = std::atoi(argv[++i]);
    else if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--only" && i + 1 < argc) only = argv[++i];
    else if (a == "--pelmor" && i + 1 < argc) pelmor_binary = argv[++i];
    else {
      fprintf(stderr, "usage: %s [--bytes N] [--rounds N] [--idle-seconds S] [--only pelmor|picocom|tio] [--pelmor BINARY]\n", argv[0]);
      return 2;
    }
  }
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> streams;
  for (int i = 0; i < rounds; ++i) streams.push_back(make_stream(bytes, i));
  time_t now = time(nullptr);
  char date[32];
  strftime(date, sizeof date, "%Y-%m-%d", localtime(&now));
  printf("Receive benchmark, %s, %s\n", date, machine().c_str());
  printf("Stream: %zu bytes of mixed TNC text (monitored frames, long lines, CR LF) and an end marker,\n"
         "written into a pty pair as fast as each program reads it; timed until the marker is on the\n"
         "80x25 screen of a libvterm terminal reading the program's pty. %d rounds through one running\n"
         "program each, the median shown.\n\n",
         streams[0].size(), rounds);

  std::vector<Result> results;
  if (only.empty() || only == "pelmor") {
    printf("pelmor ...\n");
    fflush(stdout);
    results.push_back(run_pelmor(pelmor_binary, streams, idle_seconds, false));
    printf("pelmor with the session log open ...\n");
    fflush(stdout);
    results.push_back(run_pelmor(pelmor_binary, streams, 0, true));
  }
  struct Peer {
    const char* name;
    std::vector<std::string> argv;
  };
  const Peer peers[] = {{"picocom", {"picocom", "-b", "9600", "--noinit", "--noreset", "-q"}},
                        {"tio", {"tio", "-b", "9600"}}};
  for (const Peer& p : peers) {
    if (!only.empty() && only != p.name) continue;
    if (!on_path(p.name)) {
      printf("%s: not installed, skipped\n", p.name);
      continue;
    }
    printf("%s ...\n", p.name);
    fflush(stdout);
    results.push_back(run_peer(p.name, p.argv, streams));
  }

  printf("\n%-10s %8s %9s %-26s %15s\n", "program", "MB/s", "seconds", " (each round)", "terminal bytes");
  const Result* pelmor = nullptr;
  const Result* logged = nullptr;
  for (const Result& r : results) {
    if (!r.ok) {
      printf("%-10s FAILED: %s\n", r.name.c_str(), r.failure.c_str());
      continue;
    }
    std::string each = " (";
    for (size_t i = 0; i < r.seconds.size(); ++i) {
      char one[16];
      snprintf(one, sizeof one, "%s%.3f", i ? " " : "", r.seconds[i]);
      each += one;
    }
    each += ")";
    printf("%-10s %8.3f %9.3f %-26s %15llu\n", r.name.c_str(), mb(r.bytes_per_s()), r.median_seconds(), each.c_str(),
           static_cast<unsigned long long>(r.terminal_bytes / r.seconds.size()));
    if (r.name == "pelmor") pelmor = &r;
    if (r.name == "pelmor+log") logged = &r;
  }
  if (pelmor) {
    printf("\n");
    for (const Result& r : results)
      if (r.ok && &r != pelmor && &r != logged)
        printf("pelmor / %-8s %6.2f x\n", r.name.c_str(), pelmor->bytes_per_s() / r.bytes_per_s());
    double total_mb = mb(static_cast<double>(pelmor->stream_bytes) * pelmor->seconds.size());
    double total_s = 0;
    for (double t : pelmor->seconds) total_s += t;
    printf("pelmor CPU per MB received: %.3f s (%.2f s for %.2f MB, %.0f %% of the wall time)\n",
           pelmor->cpu_s / total_mb, pelmor->cpu_s, total_mb, 100.0 * pelmor->cpu_s / total_s);
    printf("pelmor peak resident memory (VmHWM): %.1f MB\n", pelmor->peak_kb / 1024.0);
    if (pelmor->idle_percent)
      printf("pelmor idle CPU over %d s, no traffic: %.2f %% (counted in ticks of %.0f ms: resolution %.2f %%)\n",
             idle_seconds, *pelmor->idle_percent, 1000.0 / sysconf(_SC_CLK_TCK),
             100.0 / sysconf(_SC_CLK_TCK) / idle_seconds);
  }
  if (pelmor && logged && logged->ok)
    printf("\nWith the session log open: %.3f MB/s, %.1f %% of the throughput without it; the log holds "
           "every byte of the %zu rounds (%llu bytes of text, CR LF line ends).\n",
           mb(logged->bytes_per_s()), 100.0 * logged->bytes_per_s() / pelmor->bytes_per_s(), logged->seconds.size(),
           static_cast<unsigned long long>(logged->log_bytes));
  bool all_ok = true;
  for (const Result& r : results) all_ok = all_ok && r.ok;
  return all_ok ? 0 : 1;
}
