// tncsim: a Kantronics-like TNC at the far end of a pseudo-terminal, for tests,
// benchmarks and the demo.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "tools/tncsim/simulator.h"

namespace {

constexpr const char* HELP = R"(usage: tncsim [options]

Opens a pseudo-terminal, prints the path of its slave side on stdout and acts
as a TNC in command mode on it: "cmd:" prompt, echo, MYCALL, DAYTIME
("dayt YYMMDDHHMMSS" sets the clock), MONITOR ON|OFF, ECHO ON|OFF,
CONNECT call (then converse mode; a simulated station answers; Ctrl-C
returns to command mode), CONVERSE or K, DISCONNECT. Unknown commands: ?EH.

options:
  --link PATH      also make the symlink PATH to the slave (removed at exit)
  --mycall CALL    the TNC's MYCALL (default N0CALL)
  --monitor        start with MONITOR ON
  --greeting       answer the first command with what to try (for the demo)
  --call-in CALL   once the first contact has ended, CALL calls us: the
                   connect message comes with a BEL, as a TNC rings for a
                   station that calls in (our own connects do not ring)
  --record FILE    write every byte received to FILE as it arrives
  --script FILE    replay FILE to the first reader, then act as the TNC;
                   meanwhile received bytes are only recorded
  --flood BYTES    send exactly BYTES bytes of mixed TNC text to the first
                   reader as fast as it reads them, then act as the TNC
  --kiss           be a KISS TNC instead: a simulated station answers a
                   connect to any call (send bye to end), and with --monitor
                   other stations are heard now and then
  --help           this text

Script format, one step a line:
  +MS TEXT   wait MS milliseconds after the previous step, then send TEXT;
             TEXT runs to the end of the line (one blank after MS) with no
             line end added; escapes \r \n \t \a \b \e \0 \\ \xHH
  # ...      comment; blank lines are skipped
Example:
  +0 cmd:
  +1500 \a*** CONNECTED to W1AW\r\n

SIGTERM or SIGINT: removes the symlink, exits 0.
)";

char link_to_remove[4096];

void on_signal(int) {
  if (link_to_remove[0]) unlink(link_to_remove);
  _exit(0);
}

int usage_error(std::string_view what) {
  std::fprintf(stderr, "tncsim: %.*s (try --help)\n", static_cast<int>(what.size()), what.data());
  return 2;
}

// The host's local time as civil seconds, to start the TNC's clock.
int64_t local_civil_seconds() {
  time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  return int64_t(now) + local.tm_gmtoff;
}

}  // namespace

int main(int argc, char** argv) {
  tncsim::SimulatorOptions options;
  options.tnc.clock_seconds = local_civil_seconds();
  std::string link_path;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--help" || arg == "-h") {
      std::fputs(HELP, stdout);
      return 0;
    } else if (arg == "--monitor") {
      options.tnc.monitor = true;
    } else if (arg == "--kiss") {
      options.kiss = true;
    } else if (arg == "--greeting") {
      options.tnc.greeting = true;
    } else if (arg == "--link" || arg == "--record" || arg == "--script" || arg == "--mycall" ||
               arg == "--flood" || arg == "--call-in") {
      const char* v = value();
      if (!v) return usage_error(std::string(arg) + " needs a value");
      if (arg == "--link") {
        link_path = v;
      } else if (arg == "--record") {
        options.record_path = v;
      } else if (arg == "--mycall") {
        options.tnc.mycall = v;
      } else if (arg == "--call-in") {
        options.tnc.call_in = v;
      } else if (arg == "--flood") {
        std::string_view s = v;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), options.flood_bytes);
        if (ec != std::errc() || end != s.data() + s.size()) return usage_error("bad --flood count");
      } else {
        std::ifstream in(v, std::ios::binary);
        if (!in) return usage_error(std::string("cannot read ") + v);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (!tncsim::parse_script(text.str(), &options.script, &error))
          return usage_error(std::string(v) + ": " + error);
      }
    } else {
      return usage_error("unknown option " + std::string(arg));
    }
  }
  if (!options.script.empty() && options.flood_bytes > 0) return usage_error("--script and --flood exclude each other");
  if (link_path.size() >= sizeof link_to_remove) return usage_error("--link path too long");

  tncsim::Simulator simulator(std::move(options));
  std::string error;
  if (!simulator.open(&error)) {
    std::fprintf(stderr, "tncsim: %s\n", error.c_str());
    return 1;
  }

  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  if (!link_path.empty()) {
    struct stat st;
    if (lstat(link_path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unlink(link_path.c_str());  // an earlier run's
    if (symlink(simulator.slave_path().c_str(), link_path.c_str()) != 0) {
      std::fprintf(stderr, "tncsim: %s: %s\n", link_path.c_str(), std::strerror(errno));
      return 1;
    }
    std::memcpy(link_to_remove, link_path.c_str(), link_path.size() + 1);
  }
  std::printf("%s\n", simulator.slave_path().c_str());
  std::fflush(stdout);
  simulator.run();
  on_signal(0);
}
