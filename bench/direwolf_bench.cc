// Connect time and the round trip of one line for gensiot's AX.25 client on
// the direwolf pair at 1200 bit/s: medians over a few rounds, each round a
// fresh gensiot that connects to the echo station, sends lines one at a time
// (each waiting for its echo) and disconnects.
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
#include <string>
#include <thread>
#include <vector>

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

  std::printf("gensiot's client, %d rounds of %d lines each:\n", rounds, lines);
  std::printf(" held (one KISS connection to the modem all along):\n");
  report("connect (start to link)", held.connects);
  report("round trip of one line", held.round_trips);
  report("disconnect (to its end)", held.disconnects);
  std::printf(" fresh (its own new KISS connection each round):\n");
  report("connect (start to link)", fresh.connects);
  report("round trip of one line", fresh.round_trips);
  report("disconnect (to its end)", fresh.disconnects);
  if (logs) std::printf("%s", pair.diagnostics().c_str());
  return 0;
}
