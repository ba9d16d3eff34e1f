// Pelmor: a terminal for a packet-radio TNC on a serial port.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/terminal.h"
#include "session/runtime.h"
#include "session/startup.h"

namespace {
constexpr const char* USAGE =
    "Usage: pelmor [-d] [--help] [--version]\n"
    "\n"
    "A full-screen terminal for a packet-radio TNC on a serial port.\n"
    "Reads pelmor.cfg and pelmor.key from the current directory.\n"
    "\n"
    "  -d         announce every start-up step and wait for a key\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

// Long options are handled before anything else; the short option groups are
// the start-up's own.
int long_options(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (strncmp(argv[i], "--", 2) != 0) continue;
    if (strcmp(argv[i], "--help") == 0) {
      fputs(USAGE, stdout);
      return 0;
    }
    if (strcmp(argv[i], "--version") == 0) {
      printf("pelmor %s\n", PELMOR_VERSION);
      return 0;
    }
    fprintf(stderr, "pelmor: unknown option %s\n%s", argv[i], USAGE);
    return 2;
  }
  return -1;
}
}  // namespace

int main(int argc, char** argv) {
  if (int code = long_options(argc, argv); code >= 0) return code;
  std::string message;
  if (!terminal_size_ok(message)) {
    fprintf(stderr, "pelmor: %s\n", message.c_str());
    return 1;
  }
  start_runtime();
  run_startup(argc, argv);
}
