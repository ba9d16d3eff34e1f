// Pelmor under test: a scratch directory with its configuration, a pty pair as
// its TNC, and the program in a terminal read through libvterm.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/harness.h"
#include "tests/scratch_dir.h"
#include "tests/serial_pair.h"

struct PelmorOptions {
  std::string config = {};              // lines after COM1DEVICE and SOUND
  std::string sound = "OFF";            // the SOUND value, e.g. "WAV sound.wav"
  std::vector<std::string> args = {};   // command line after the program name
  bool ignore_ver = true;               // create ignore.ver (no version advisory)
  bool morse = false;                   // false: MORSESPEED 0, the exit is quick
  bool write_config = true;             // false: no pelmor.cfg at all
  TerminalSize size = {};
  // Added to the environment ("NAME" alone unsets). XDG_CONFIG_HOME is the
  // scratch dir's xdg/ unless set here, so no per-user file of the tester's counts.
  std::vector<std::string> env = {};
};

class PelmorSession {
 public:
  ScratchDir dir;
  SerialPair tnc;
  std::unique_ptr<TerminalUnderTest> term;

  // pelmor.cfg and ignore.ver as the options say.
  void write_files(const PelmorOptions& options);
  // Writes the files and starts build/pelmor in dir.
  void start(const PelmorOptions& options = {});
  // start, then past the FIFO pause and the title screen into the main loop
  // (the status row showing). False, with a screen dump added to the test's
  // failure, when it did not get there.
  bool start_session(const PelmorOptions& options = {});
  // ALT-X, Enter: the exit sequence; the exit code.
  int exit_program(int timeout_ms = 8000);

  TerminalUnderTest& t() { return *term; }
};

// A sanitizer build's leak report keeps quiet about the suppressed leaks of
// the libraries, so that the screen at exit shows only the program's output.
std::vector<std::string> sanitizer_env();

// The PC text-mode colours by name, and the terminal palette index each is
// shown in (the PC order puts blue where terminals put red).
namespace pc {
enum Colour {
  BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHTGRAY,
  DARKGRAY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTRED, LIGHTMAGENTA, YELLOW, WHITE,
};
int terminal(int colour);
}  // namespace pc

// length cells of row from col as UTF-8, blanks kept.
std::string text_at(TerminalUnderTest& t, int row, int col, int length);
// Empty when every cell of row from col to last shows the PC colours fg on bg;
// otherwise where and what it shows instead.
std::string colour_mismatch(TerminalUnderTest& t, int row, int col, int last, int fg, int bg);
// The first column of row where text (UTF-8) stands, -1 when it is not there.
int column_of(TerminalUnderTest& t, int row, std::string_view text);
