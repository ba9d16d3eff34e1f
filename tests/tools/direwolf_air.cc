// The tests' direwolf pair as a program of its own, for the demo: two soundcard
// modems on one virtual audio channel, a station behind the second, until a
// signal ends them all.
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/direwolf_pair.h"

namespace {

constexpr const char* HELP = R"(usage: direwolf_air [--greeting TEXT] [--seconds N]

Two direwolf modems on a virtual audio channel, with no radio and no sound
card: each one's ALSA output goes through an audio_pacer, in real time, into
the other's UDP audio input (1200 bit/s AFSK). Behind the second modem,
direwolf's own AX.25 stack answers connects to N0BBB through its AGW port,
where agw_echo sends every line back. A KISS client on the first modem's TCP
port (say Pelmor with TNC KISS, as N0AAA) can then call N0BBB over the air.

Once everything is ready it prints one line on stdout and closes it:
  kiss_port=PORT call=N0AAA far=N0BBB groups=PGID...
(PORT on localhost; the process groups of both modems and of the station).
SIGTERM, SIGINT or SIGHUP end everything it started; so does its own death.

  --greeting TEXT  what the station says first on each link (default none)
  --seconds N      how long to wait for the pair to be ready (default 60)
  --help           this text

audio_pacer and agw_echo are taken from this program's own directory.
Example:  build/direwolf_air --greeting "Hello from N0BBB."
)";

int usage_error(std::string_view what) {
  std::fprintf(stderr, "direwolf_air: %.*s (try --help)\n", static_cast<int>(what.size()), what.data());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string greeting;
  long seconds = 60;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(HELP, stdout);
      return 0;
    } else if (arg == "--greeting" || arg == "--seconds") {
      if (i + 1 >= argc) return usage_error(std::string(arg) + " needs a value");
      const char* value = argv[++i];
      if (arg == "--greeting") {
        greeting = value;
      } else {
        char* end = nullptr;
        seconds = std::strtol(value, &end, 10);
        if (*value == '\0' || *end != '\0' || seconds < 1 || seconds > INT_MAX / 1000)
          return usage_error("bad --seconds");
      }
    } else {
      return usage_error("unknown argument " + std::string(arg));
    }
  }

  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return usage_error("cannot find its own directory");
  std::filesystem::path dir = self.parent_path();
  DirewolfPair pair({.pacer = (dir / "audio_pacer").string(), .echo = (dir / "agw_echo").string(),
                     .greeting = greeting});
  std::string why;
  if (!pair.start(&why, static_cast<int>(seconds * 1000))) {
    std::fprintf(stderr, "direwolf_air: %s\n", why.c_str());
    return 1;
  }

  // The modems' children take the default handlers with them: the mask is set
  // only now that they are started.
  sigset_t ending;
  sigemptyset(&ending);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&ending, s);
  sigprocmask(SIG_BLOCK, &ending, nullptr);

  std::string line = "kiss_port=" + std::to_string(pair.kiss_port()) + " call=" + std::string(pair.call()) +
                     " far=" + std::string(pair.echo_call()) + " groups=";
  for (pid_t group : pair.process_groups()) line += std::to_string(group) + " ";
  line.back() = '\n';
  std::fputs(line.c_str(), stdout);
  std::fclose(stdout);

  int signal_number = 0;
  sigwait(&ending, &signal_number);
  pair.stop();
  return 0;
}
