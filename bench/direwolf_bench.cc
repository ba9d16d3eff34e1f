// Connect time and the round trip of one line for gensiot's AX.25 client and
// for Pelmor in KISS mode on the direwolf pair at 1200 bit/s: medians over a
// few rounds, each round a connect to the echo station, lines sent one at a
// time (each waiting for its echo), and a disconnect. Each gensiot round is a
// fresh gensiot; Pelmor runs once, in its own terminal, for all its rounds,
// as an operator's would.
//
// direwolf 1.6 starts reading a KISS TCP client that has just attached only
// after a pause of up to about a second, and each gensiot is a new client. So
// the rounds run twice: "held", through a relay of ours that keeps one
// connection to A's KISS port for the whole run (as a terminal program that
// stays connected to its TNC sees the modem), and "fresh", straight to A's
// port, where each connect pays that pause.
//
//   direwolf_bench [ROUNDS] [LINES] [--logs]   (default 5 rounds of 3 lines;
//                                               --logs: the modems' logs after)
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/rig.h"
#include "tests/direwolf_pair.h"
#include "tests/piped_program.h"
#include "tests/pty_kit.h"

namespace {

constexpr int LINK_MS = 60000;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void report(const char* what, const std::vector<double>& v) {
  if (v.empty()) return;
  std::printf("  %-28s median %6.3f s   min %6.3f s   max %6.3f s   (%zu)\n", what, median(v),
              *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()), v.size());
}

sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// One connection to the modem's KISS port for its whole life, and a port of
// its own on localhost where one client at a time is joined to it byte for
// byte. What the modem sends while no client is there is dropped.
class KissRelay {
 public:
  // Connects to modem_port; port() is 0 when that or the listening failed.
  explicit KissRelay(int modem_port) {
    modem_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to = loopback(modem_port);
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in here = loopback(0);
    socklen_t len = sizeof here;
    if (connect(modem_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
        bind(listen_, reinterpret_cast<sockaddr*>(&here), sizeof here) != 0 || listen(listen_, 4) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr*>(&here), &len) != 0 || pipe2(wake_, O_CLOEXEC) != 0)
      return;
    int one = 1;
    setsockopt(modem_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    port_ = ntohs(here.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~KissRelay() {
    if (thread_.joinable()) {
      char stop = 0;
      (void)!write(wake_[1], &stop, 1);
      thread_.join();
    }
    for (int fd : {modem_, listen_, client_, wake_[0], wake_[1]})
      if (fd >= 0) close(fd);
  }
  KissRelay(const KissRelay&) = delete;
  KissRelay& operator=(const KissRelay&) = delete;

  int port() const { return port_; }

 private:
  // Everything from `from` to `to` (dropped when to < 0); false when from closed.
  static bool pass(int from, int to) {
    char buffer[4096];
    ssize_t n = read(from, buffer, sizeof buffer);
    if (n <= 0) return false;
    for (ssize_t done = 0; to >= 0 && done < n;) {
      ssize_t w = write(to, buffer + done, static_cast<size_t>(n - done));
      if (w <= 0) break;
      done += w;
    }
    return true;
  }

  void run() {
    for (;;) {
      pollfd fds[4] = {{wake_[0], POLLIN, 0}, {listen_, POLLIN, 0}, {modem_, POLLIN, 0}, {client_, POLLIN, 0}};
      if (poll(fds, client_ >= 0 ? 4 : 3, -1) < 0) continue;
      if (fds[0].revents) return;
      if (fds[1].revents & POLLIN) {
        int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          if (client_ >= 0) close(client_);
          client_ = fd;
          int one = 1;
          setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          continue;
        }
      }
      if (fds[2].revents && !pass(modem_, client_)) return;  // the modem went away
      if (client_ >= 0 && fds[3].revents && !pass(client_, modem_)) {
        close(client_);
        client_ = -1;
      }
    }
  }

  int modem_ = -1, listen_ = -1, client_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::thread thread_;
};

struct Figures {
  std::vector<double> connects, round_trips, disconnects;
};

// One round: a gensiot on kiss_port connects, sends lines and disconnects.
bool run_round(DirewolfPair& pair, int kiss_port, int round, int lines, Figures* figures) {
  double t = mono_s();
  std::string why;
  PipedProgram client({"gensiot", "-r", pair.gensiot_client(kiss_port)});
  // -r: gensiot names the far end on stderr once the link is up.
  if (!client.started(&why) || !client.wait_for_error("Remote Address", LINK_MS)) {
    std::fprintf(stderr, "direwolf_bench: round %d: no link: %s %s\n%s", round, why.c_str(), client.error().c_str(),
                 pair.diagnostics().c_str());
    return false;
  }
  figures->connects.push_back(mono_s() - t);
  std::string expected;
  for (int i = 1; i <= lines; ++i) {
    std::string line = "round " + std::to_string(round) + " line " + std::to_string(i) + "\n";
    expected += line;
    t = mono_s();
    if (!client.send(line) || !client.wait_for_output(expected, LINK_MS)) {
      std::fprintf(stderr, "direwolf_bench: round %d: no echo of line %d\n%s", round, i, pair.diagnostics().c_str());
      return false;
    }
    figures->round_trips.push_back(mono_s() - t);
  }
  t = mono_s();
  client.close_input();
  if (client.wait_exit(LINK_MS) != 0) {
    std::fprintf(stderr, "direwolf_bench: round %d: gensiot did not end cleanly\n%s", round,
                 pair.diagnostics().c_str());
    return false;
  }
  figures->disconnects.push_back(mono_s() - t);
  return true;
}

// Pelmor's output window: the rows above the status row.
bool output_shows(const bench::Terminal& term, std::string_view text) {
  for (int r = 0; r < 20; ++r)
    if (term.row(r).find(text) != std::string::npos) return true;
  return false;
}

bool wait_output(bench::Terminal& term, std::string_view text, int timeout_ms) {
  const double end = mono_s() + timeout_ms / 1000.0;
  for (;;) {
    term.read_all();
    if (output_shows(term, text)) return true;
    if (term.ended() || mono_s() > end) return false;
    pollfd p{term.fd(), POLLIN, 0};
    poll(&p, 1, 20);
  }
}

// Pelmor with TNC KISS on kiss_port, past its title screen, its own TNC's echo off.
struct PelmorClient {
  std::filesystem::path dir;
  std::unique_ptr<bench::Terminal> term;
  std::string failure;

  PelmorClient(const std::string& binary, int kiss_port, std::string_view call) {
    dir = std::filesystem::temp_directory_path() / ("pelmor-direwolf-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "pelmor.cfg") << "COM1DEVICE socket://127.0.0.1:" << kiss_port
                                      << "\nFLOW NONE\nTNC KISS\nMYCALL " << call << "\nSOUND OFF\nMORSESPEED 0\n";
    std::ofstream(dir / "ignore.ver");
    term = std::make_unique<bench::Terminal>(std::vector<std::string>{binary}, dir.string());
    if (!term->wait_for("Press any key to begin.....", 10000)) {
      failure = "no title screen\n" + term->dump();
      return;
    }
    term->send(" ");
    if (!term->wait_for("Pelmor Version", 5000)) {
      failure = "no status row\n" + term->dump();
      return;
    }
    type("ECHO OFF");
    if (!wait_output(*term, "cmd:", 5000)) failure = "no cmd: prompt\n" + term->dump();
  }
  ~PelmorClient() {
    term.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  void type(std::string_view line) {
    term->send(line);
    term->send("\r");
  }
  void clear_output() {
    term->send("\x1b" "c");  // ALT-C
    const double end = mono_s() + 5;
    while (output_shows(*term, "cmd:") && mono_s() < end) term->pump(20);
  }
};

// One round of Pelmor: connect, lines, disconnect, the output window cleared first.
bool run_pelmor_round(PelmorClient& pelmor, DirewolfPair& pair, int round, int lines, Figures* figures) {
  pelmor.clear_output();
  double t = mono_s();
  pelmor.type("C " + std::string(pair.echo_call()));
  if (!wait_output(*pelmor.term, "*** CONNECTED to " + std::string(pair.echo_call()), LINK_MS)) {
    std::fprintf(stderr, "direwolf_bench: Pelmor round %d: no link\n%s%s", round, pelmor.term->dump().c_str(),
                 pair.diagnostics().c_str());
    return false;
  }
  figures->connects.push_back(mono_s() - t);
  for (int i = 1; i <= lines; ++i) {
    std::string line = "round " + std::to_string(round) + " line " + std::to_string(i);
    t = mono_s();
    pelmor.type(line);
    if (!wait_output(*pelmor.term, line, LINK_MS)) {
      std::fprintf(stderr, "direwolf_bench: Pelmor round %d: no echo of line %d\n%s", round, i,
                   pelmor.term->dump().c_str());
      return false;
    }
    figures->round_trips.push_back(mono_s() - t);
  }
  pelmor.type("\x03");
  t = mono_s();
  pelmor.type("D");
  if (!wait_output(*pelmor.term, "*** DISCONNECTED", LINK_MS)) {
    std::fprintf(stderr, "direwolf_bench: Pelmor round %d: no disconnect\n%s", round, pelmor.term->dump().c_str());
    return false;
  }
  figures->disconnects.push_back(mono_s() - t);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool logs = std::erase(args, "--logs") > 0;
  int rounds = args.size() > 0 ? std::atoi(args[0].c_str()) : 5;
  int lines = args.size() > 1 ? std::atoi(args[1].c_str()) : 3;
  if (rounds < 1 || lines < 1) {
    std::fprintf(stderr, "usage: direwolf_bench [ROUNDS] [LINES] [--logs]\n");
    return 2;
  }
  DirewolfPair pair({.pacer = AUDIO_PACER_BINARY, .echo = AGW_ECHO_BINARY});
  std::string why;
  double t = mono_s();
  if (!pair.start(&why)) {
    std::fprintf(stderr, "direwolf_bench: %s\n", why.c_str());
    return 1;
  }
  std::printf("direwolf pair ready in %.2f s (1200 bit/s, TXDELAY 100 ms, TXTAIL 50 ms, PERSIST 255, SLOTTIME 0)\n",
              mono_s() - t);

  KissRelay relay(pair.kiss_port());
  if (relay.port() == 0) {
    std::fprintf(stderr, "direwolf_bench: cannot hold A's KISS port\n");
    return 1;
  }
  Figures held, fresh;
  // The first round through the relay also waits out the modem's pause for
  // the relay's own new connection: not counted.
  Figures warm_up;
  bool ok = run_round(pair, relay.port(), 0, 1, &warm_up);
  for (int round = 1; ok && round <= rounds; ++round) ok = run_round(pair, relay.port(), round, lines, &held);
  for (int round = 1; ok && round <= rounds; ++round) ok = run_round(pair, 0, rounds + round, lines, &fresh);
  if (!ok) return 1;

  // Pelmor through the same relay, which it then holds for all its rounds.
  Figures pelmor_held;
  {
    PelmorClient pelmor(PELMOR_BINARY, relay.port(), pair.call());
    if (!pelmor.failure.empty()) {
      std::fprintf(stderr, "direwolf_bench: Pelmor: %s\n", pelmor.failure.c_str());
      return 1;
    }
    Figures pelmor_warm_up;
    ok = run_pelmor_round(pelmor, pair, 0, 1, &pelmor_warm_up);
    for (int round = 1; ok && round <= rounds; ++round)
      ok = run_pelmor_round(pelmor, pair, 2 * rounds + round, lines, &pelmor_held);
    if (!ok) return 1;
  }

  std::printf("gensiot's client, %d rounds of %d lines each:\n", rounds, lines);
  std::printf(" held (one KISS connection to the modem all along):\n");
  report("connect (start to link)", held.connects);
  report("round trip of one line", held.round_trips);
  report("disconnect (to its end)", held.disconnects);
  std::printf(" fresh (its own new KISS connection each round):\n");
  report("connect (start to link)", fresh.connects);
  report("round trip of one line", fresh.round_trips);
  report("disconnect (to its end)", fresh.disconnects);
  std::printf("Pelmor in KISS mode (TNC KISS), %d rounds of %d lines each, one KISS connection all along:\n", rounds,
              lines);
  report("connect (C to CONNECTED)", pelmor_held.connects);
  report("round trip of one line", pelmor_held.round_trips);
  report("disconnect (D to DISCONNECTED)", pelmor_held.disconnects);
  const bool no_slower = median(pelmor_held.connects) <= median(held.connects) + 0.05 &&
                         median(pelmor_held.round_trips) <= median(held.round_trips) + 0.05;
  std::printf("Pelmor no slower than gensiot's client (held; medians within 0.05 s): %s\n", no_slower ? "yes" : "NO");
  if (logs) std::printf("%s", pair.diagnostics().c_str());
  return 0;
}
