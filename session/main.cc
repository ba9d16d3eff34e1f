// Pelmor: a terminal for a packet-radio TNC on a serial port.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "config/settings.h"
#include "platform/terminal.h"
#include "platform/terminal_console.h"
#include "session/command_line.h"
#include "session/session.h"
#include "wait/wait.h"

namespace {
// The rows the layout needs: the classic 25, or one fewer when it fills the
// terminal. The settings are only looked at here; the start-up reads them
// again and reports what is wrong in them.
int least_rows(const CommandLine& line) {
  Settings peek;
  const ConfigFile config = choose_config_file(line.config, std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  // Only a plain file: a FIFO would hold the open, and the start-up refuses it anyway.
  std::error_code error;
  if (!std::filesystem::is_regular_file(config.path, error)) return SCREEN_ROWS - 1;
  if (std::FILE* file = std::fopen(config.path.c_str(), "r")) {
    SettingsReader(peek).read_settings(file, config.path);
    std::fclose(file);
  }
  return peek.SCREEN == ScreenMode::DESIGN ? SCREEN_ROWS : SCREEN_ROWS - 1;
}
}  // namespace

int main(int argc, char** argv) {
  // Everything the program holds lives here, for the whole run.
  std::unique_ptr<Session> session;
  try {
    const CommandLine line = parse_command_line(argc, argv);
    if (int code = long_options(line); code >= 0) return code;
    std::string message;
    if (!terminal_size_ok(message, least_rows(line))) {
      // The message names the program already; broken at blanks to the width
      // of the terminal it is about.
      TerminalConsole error_output(2);
      error_output.print(message + "\n");
      return 1;
    }
    session = std::make_unique<Session>();
    session->runtime.start_runtime();
    // Every wait serves these from here on; the process ends inside.
    LentWaitRoutines lent(session->wait_state, session->wait_routines);
    LentWaitService served(session->wait_state, session->comm);
    session->startup.run(line, session->wait_routines);
  } catch (const std::bad_alloc&) {
    // An abort would leave the terminal raw and say nothing.
    if (session) session->runtime.end_out_of_memory();
    std::fputs("pelmor: out of memory\n", stderr);
    return 1;
  }
}
