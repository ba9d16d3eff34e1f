// Connect time and the round trip of one line for gensiot's AX.25 client on
// the direwolf pair at 1200 bit/s: the medians over a few rounds, each round a
// fresh client that connects to the echo station, sends lines one at a time
// (each waiting for its echo) and disconnects.
//
//   direwolf_bench [ROUNDS] [LINES] [--logs]   (default 5 rounds of 3 lines;
//                                               --logs: the modems' logs after)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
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
  std::printf("  %-26s median %6.3f s   min %6.3f s   max %6.3f s   (%zu)\n", what, median(v),
              *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()), v.size());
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
  std::printf("direwolf pair ready in %.2f s (1200 bit/s, KISS TCP port %d)\n", mono_s() - t, pair.kiss_port());

  std::vector<double> connects, round_trips, disconnects;
  for (int round = 1; round <= rounds; ++round) {
    t = mono_s();
    PipedProgram client({"gensiot", "-r", pair.gensiot_client()});
    if (!client.started(&why) || !client.wait_for_error("Remote Address", LINK_MS)) {
      std::fprintf(stderr, "direwolf_bench: round %d: no link: %s\n%s", round, client.error().c_str(),
                   pair.diagnostics().c_str());
      return 1;
    }
    connects.push_back(mono_s() - t);
    std::string expected;
    for (int i = 1; i <= lines; ++i) {
      std::string line = "round " + std::to_string(round) + " line " + std::to_string(i) + "\n";
      expected += line;
      t = mono_s();
      if (!client.send(line) || !client.wait_for_output(expected, LINK_MS)) {
        std::fprintf(stderr, "direwolf_bench: round %d: no echo of line %d\n%s", round, i,
                     pair.diagnostics().c_str());
        return 1;
      }
      round_trips.push_back(mono_s() - t);
    }
    t = mono_s();
    client.close_input();
    if (client.wait_exit(LINK_MS) != 0) {
      std::fprintf(stderr, "direwolf_bench: round %d: gensiot did not end cleanly\n%s", round,
                   pair.diagnostics().c_str());
      return 1;
    }
    disconnects.push_back(mono_s() - t);
  }
  std::printf("gensiot's client (%d rounds, %d lines each):\n", rounds, lines);
  report("connect (start to link)", connects);
  report("round trip of one line", round_trips);
  report("disconnect (to its end)", disconnects);
  if (logs) std::printf("%s", pair.diagnostics().c_str());
  return 0;
}
