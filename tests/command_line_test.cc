// What a Linux operator meets first: the device and speed on the command line,
// another settings file, the per-user one, the list of serial devices, the
// flow-control choice and paths of any length.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/pelmor_session.h"
#include "tests/ser2net_kit.h"

namespace {

constexpr std::string_view CONFIG_PROMPT = "press any key to continue......";

int row_of(TerminalUnderTest& t, std::string_view text) {
  for (int r = 0; r < t.rows(); ++r)
    if (t.row_text(r).find(text) != std::string::npos) return r;
  return -1;
}

// Past the title into the session; false with a dump when it did not get there.
bool into_session(TerminalUnderTest& t) {
  if (!t.wait_for_text("Press any key to begin.....", 5000)) {
    ADD_FAILURE() << "no title screen\n" << t.screen_dump();
    return false;
  }
  t.send(" ");
  if (!t.wait_for_row(20, "Pelmor Version 1.0", 3000)) {
    ADD_FAILURE() << "no status row\n" << t.screen_dump();
    return false;
  }
  return true;
}

TEST(CommandLine, DeviceAndSpeedOverrideTheSettingsFile) {
  PelmorSession s;
  // The settings file names a device that is not there and another speed.
  s.start({.config = "COM1DEVICE " + s.dir.file("missing-tty") + "\nPORTSPEED 1200\n",
           .args = {s.tnc.path(), "--speed", "4800"}});
  ASSERT_TRUE(into_session(s.t()));
  EXPECT_EQ(text_at(s.t(), 20, 0, 21), "F1=HELP COM1 4800 8N1");
  termios modes{};
  ASSERT_TRUE(s.tnc.line_modes(&modes));
  EXPECT_EQ(cfgetospeed(&modes), B4800);
  s.t().send("hello\r");
  EXPECT_TRUE(s.tnc.wait_for_bytes("hello\r")) << s.tnc.received();
  EXPECT_EQ(s.exit_program(), 0);
}

TEST(CommandLine, AMissingDeviceEndsWithOne) {
  PelmorSession s;
  std::string missing = s.dir.file("no-such-tty");
  s.start({.args = {missing}});
  EXPECT_EQ(s.t().wait_exit(5000), 1);
  ASSERT_TRUE(s.t().wait_for_text("Error opening comm port:  COM1 at 9600 bps")) << s.t().screen_dump();
  EXPECT_TRUE(s.t().wait_for_text(missing + ": No such file or directory")) << s.t().screen_dump();
}

TEST(CommandLine, BadSpeedIsRefusedWithCodeTwo) {
  for (const char* speed : {"0", "115201", "fast", "-300"}) {
    SCOPED_TRACE(speed);
    PelmorSession s;
    s.start({.args = {"--speed", speed}});
    EXPECT_EQ(s.t().wait_exit(3000), 2);
    EXPECT_TRUE(s.t().wait_for_text("pelmor: --speed takes 1 to 115200 bit/s, not \"" + std::string(speed) + "\""))
        << s.t().screen_dump();
    EXPECT_FALSE(s.tnc.peer_open());
    EXPECT_FALSE(s.dir.exists("xdg"));
  }
}

// What tio and picocom users type first; nothing may open a port or a
// settings file before the line is known to be good.
TEST(CommandLine, ShortOptionsAndRefusalsBeforeAnythingIsOpened) {
  const struct {
    std::vector<std::string> args;
    int code;
    std::string shown;
  } cases[] = {
      {{"-h"}, 0, "-h, --help       show this help and exit"},
      {{"DEVICE", "-h"}, 0, "-b, --speed BPS"},
      {{"-V"}, 0, "pelmor 1.0"},
      {{"-x"}, 2, "pelmor: unknown option -x"},
      {{"-v"}, 2, "pelmor: unknown option -v"},
      {{"DEVICE", "--bogus"}, 2, "pelmor: unknown option --bogus"},
      {{"DEVICE", "second"}, 2, "pelmor: one device only, not both DEVICE and second"},
      {{"-b", "fast"}, 2, "pelmor: --speed takes 1 to 115200 bit/s, not \"fast\""},
      {{"-h"}, 0, "-f, --flow FLOW  the flow control for this run: rtscts, xonxoff or none"},
      {{"DEVICE", "--flow", "hardware"}, 2, "pelmor: --flow takes rtscts, xonxoff or none, not \"hardware\""},
      {{"-f"}, 2, "pelmor: -f needs a value"},
  };
  for (const auto& c : cases) {
    PelmorSession s;
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
      if (a == "DEVICE") a = s.tnc.path();
    std::string shown = c.shown;
    if (size_t at = shown.find("DEVICE"); at != std::string::npos) shown.replace(at, 6, s.tnc.path());
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    s.start({.args = args, .write_config = false});
    EXPECT_EQ(s.t().wait_exit(3000), c.code);
    EXPECT_TRUE(s.t().wait_for_text(shown)) << s.t().screen_dump();
    EXPECT_FALSE(s.tnc.peer_open());
    EXPECT_FALSE(s.dir.exists("pelmor.cfg")) << "a sample was written";
  }
}

// Options after the device count, as GNU tools take them.
TEST(CommandLine, OptionsAfterTheDevice) {
  PelmorSession s;
  s.start({.args = {s.tnc.path(), "-b", "2400", "-d"}});
  ASSERT_TRUE(s.t().wait_for_text("About to call setdefaults()", 5000)) << s.t().screen_dump();
  for (int i = 0; i < 40 && !s.t().wait_for_text("Press any key to begin.....", 300); ++i) s.t().send(" ");
  s.t().send(" ");
  ASSERT_TRUE(s.t().wait_for_row(20, "Pelmor Version 1.0", 5000)) << s.t().screen_dump();
  EXPECT_EQ(text_at(s.t(), 20, 0, 21), "F1=HELP COM1 2400 8N1");
  EXPECT_EQ(s.exit_program(), 0);
}

// The manual page is read at the common terminal width without a warning.
TEST(ManPage, RendersCleanAtEightyColumns) {
  ScratchDir dir;
  std::string out = dir.file("warnings");
  Process p({"sh", "-c", "MANWIDTH=80 MAN_KEEP_FORMATTING= man -l " PELMOR_SOURCE_DIR "/pelmor.1 2>\"$1\" >/dev/null; "
             "echo $?", "sh", out},
            {.cwd = dir.path()});
  EXPECT_EQ(p.read_line(10000), "0");
  EXPECT_EQ(p.wait_exit(10000), 0);
  EXPECT_EQ(dir.read("warnings"), "");
}

// A table row that man cannot break runs past the terminal's edge: every line
// of the rendering, in characters (UTF-8 continuation bytes not counted), fits.
TEST(ManPage, EveryLineFitsEightyColumns) {
  ScratchDir dir;
  Process p({"sh", "-c", "MANWIDTH=80 MAN_KEEP_FORMATTING= man -l " PELMOR_SOURCE_DIR "/pelmor.1 >\"$1\" 2>/dev/null; "
             "echo $?", "sh", dir.file("page")},
            {.cwd = dir.path()});
  EXPECT_EQ(p.read_line(10000), "0");
  EXPECT_EQ(p.wait_exit(10000), 0);
  std::string page = dir.read("page");
  ASSERT_NE(page.find("KISS TNCS"), std::string::npos) << "no page rendered";
  size_t start = 0, lines = 0;
  while (start < page.size()) {
    size_t end = page.find('\n', start);
    if (end == std::string::npos) end = page.size();
    std::string_view line(page.data() + start, end - start);
    size_t columns = 0;
    for (unsigned char c : line) columns += (c & 0xC0) != 0x80;
    EXPECT_LE(columns, 80u) << "line " << lines + 1 << ": " << line;
    ++lines;
    start = end + 1;
  }
  EXPECT_GT(lines, 100u);
}

// -h is read in an 80-column terminal, which may wrap at its last column.
TEST(CommandLine, EveryLineOfTheHelpFitsSeventyNineColumns) {
  ScratchDir dir;
  Process p({"sh", "-c", "\"$1\" -h >\"$2\"; echo $?", "sh", PELMOR_BINARY, dir.file("help")}, {.cwd = dir.path()});
  EXPECT_EQ(p.read_line(10000), "0");
  EXPECT_EQ(p.wait_exit(10000), 0);
  const std::string help = dir.read("help");
  ASSERT_NE(help.find("--speed BPS"), std::string::npos) << help;
  size_t start = 0;
  while (start < help.size()) {
    size_t end = help.find('\n', start);
    if (end == std::string::npos) end = help.size();
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
    start = end + 1;
  }
}

// A device path far longer than the design's 80-character members, as
// /dev/serial/by-id names often are, both in the settings and on the line.
TEST(CommandLine, LongDevicePathsAreOpenedWhole) {
  for (bool on_command_line : {false, true}) {
    SCOPED_TRACE(on_command_line ? "command line" : "COM1DEVICE");
    PelmorSession s;
    std::string dir = s.dir.file("serial/by-id");
    std::filesystem::create_directories(dir);
    std::string link = dir + "/usb-Kantronics_Co._Inc._KPC-3_Plus_Packet_Communicator_" + std::string(120, 'X') +
                       "-if00-port0";
    // The cut path names another existing file: opening it would be wrong.
    std::filesystem::create_symlink(s.tnc.path(), link);
    s.dir.write(link.substr(s.dir.path().size() + 1, 79 - s.dir.path().size() - 1), "");
    ASSERT_GT(link.size(), 200u);
    if (on_command_line)
      s.start({.args = {link}});
    else
      s.start({.config = "COM1DEVICE " + link + "\n"});
    ASSERT_TRUE(into_session(s.t()));
    s.t().send("long\r");
    EXPECT_TRUE(s.tnc.wait_for_bytes("long\r")) << s.tnc.received();
    EXPECT_EQ(s.exit_program(), 0);
  }
}

TEST(Config, GivenFileIsReadAndNoSampleIsWritten) {
  PelmorSession s;
  s.dir.write("other.cfg", "COM1DEVICE " + s.tnc.path() + "\nSOUND OFF\nMORSESPEED 0\nPORTSPEED 2400\n");
  s.start({.args = {"--config", s.dir.file("other.cfg")}, .write_config = false});
  ASSERT_TRUE(into_session(s.t()));
  EXPECT_EQ(text_at(s.t(), 20, 0, 21), "F1=HELP COM1 2400 8N1");
  EXPECT_FALSE(s.dir.exists("pelmor.cfg"));
  EXPECT_EQ(s.exit_program(), 0);

  // Missing: the warning and the pause, and still no sample.
  PelmorSession m;
  m.start({.args = {"--config", m.dir.file("gone.cfg")}, .write_config = false});
  ASSERT_TRUE(m.t().wait_for_text(CONFIG_PROMPT, 5000)) << m.t().screen_dump();
  m.t().wait_quiet(200);  // no marker: any key is the one the pause waits for
  int top = row_of(m.t(), "WARNING:  file ");
  ASSERT_GE(top, 0) << m.t().screen_dump();
  EXPECT_EQ(m.t().row_text(top), "WARNING:  file " + m.dir.file("gone.cfg") + " not found!");
  EXPECT_EQ(m.t().row_text(top + 1), "Using default values:  COM1, 9600 bps");
  EXPECT_FALSE(m.dir.exists("pelmor.cfg"));
}

// The defaults' sentence names the device and speed the run really uses.
TEST(Config, AMissingGivenFileWithDeviceAndSpeedNamesBoth) {
  PelmorSession s;
  s.start({.args = {s.tnc.path(), "--speed", "57600", "--config", s.dir.file("gone.cfg")}, .write_config = false});
  ASSERT_TRUE(s.t().wait_for_text(CONFIG_PROMPT, 5000)) << s.t().screen_dump();
  s.t().wait_quiet(200);
  int top = row_of(s.t(), "WARNING:  file ");
  ASSERT_GE(top, 0) << s.t().screen_dump();
  // The device's path may go on in the next row, broken at a blank.
  std::string sentence = s.t().row_text(top + 1);
  if (!sentence.ends_with("bps")) sentence += " " + s.t().row_text(top + 2);
  EXPECT_EQ(sentence, "Using default values and the command line:  COM1 on " + s.tnc.path() + ", 57600 bps");
  s.t().send(" ");
  ASSERT_TRUE(into_session(s.t()));
  EXPECT_EQ(text_at(s.t(), 20, 0, 18), "F1=HELP COM1 57600");
  EXPECT_EQ(s.exit_program(), 0);
}

TEST(Config, PerUserFileWhereTheLocalOneIsMissing) {
  for (bool xdg_set : {true, false}) {
    for (bool trace : {true, false}) {
      SCOPED_TRACE(std::string(xdg_set ? "XDG_CONFIG_HOME" : "HOME/.config") + (trace ? ", traced" : ""));
      PelmorSession s;
      std::string base = xdg_set ? s.dir.file("conf") : s.dir.file("home/.config");
      std::filesystem::create_directories(base + "/pelmor");
      std::string file = base + "/pelmor/pelmor.cfg";
      s.dir.write(file.substr(s.dir.path().size() + 1),
                  "COM1DEVICE " + s.tnc.path() + "\nSOUND OFF\nMORSESPEED 0\nPORTSPEED 2400\n");
      std::vector<std::string> env = {"HOME=" + s.dir.file("home")};
      env.push_back(xdg_set ? "XDG_CONFIG_HOME=" + base : "XDG_CONFIG_HOME");
      s.start({.args = trace ? std::vector<std::string>{"-d"} : std::vector<std::string>{},
               .write_config = false,
               .env = env});
      TerminalUnderTest& t = s.t();
      if (trace) {
        // The trace names the file used.
        ASSERT_TRUE(t.wait_for_text("About to call setdefaults()", 5000)) << t.screen_dump();
        t.wait_quiet(100);
        t.send(" ");
        ASSERT_TRUE(t.wait_for_text("Settings file: " + file, 5000)) << t.screen_dump();
        t.wait_quiet(100);
        t.send(" ");
        ASSERT_TRUE(t.wait_for_text("Now about to open comm port", 5000)) << t.screen_dump();
        EXPECT_EQ(t.raw_output().find("not found"), std::string::npos);
        EXPECT_FALSE(s.dir.exists("pelmor.cfg")) << "a sample was written";
        continue;
      }
      ASSERT_TRUE(into_session(t));
      EXPECT_EQ(t.raw_output().find("not found"), std::string::npos);
      EXPECT_FALSE(s.dir.exists("pelmor.cfg")) << "a sample was written";
      EXPECT_EQ(text_at(t, 20, 0, 21), "F1=HELP COM1 2400 8N1");
      EXPECT_EQ(s.exit_program(), 0);
    }
  }
}

TEST(Config, LocalFileWinsOverThePerUserOne) {
  PelmorSession s;
  std::filesystem::create_directories(s.dir.file("xdg/pelmor"));
  s.dir.write("xdg/pelmor/pelmor.cfg", "PORTSPEED 300\n");
  ASSERT_TRUE(s.start_session({.config = "PORTSPEED 2400\n"}));
  EXPECT_EQ(text_at(s.t(), 20, 0, 21), "F1=HELP COM1 2400 8N1");
  EXPECT_EQ(s.exit_program(), 0);
}

// The test's own pty is open meanwhile: it is no serial port.
TEST(List, PrintsSerialDevicesOnlyAndExitsZero) {
  SerialPair pty;
  ScratchDir dir;
  Process p({PELMOR_BINARY, "--list"}, {.cwd = dir.path()});
  std::vector<std::string> lines;
  for (std::string line = p.read_line(); !line.empty(); line = p.read_line()) lines.push_back(line);
  EXPECT_EQ(p.wait_exit(3000), 0);
  const std::regex serial(R"(/dev/serial/by-id/\S+ -> /dev/\S+|/dev/tty(USB|ACM|S)\d+)");
  for (const std::string& line : lines) {
    EXPECT_TRUE(std::regex_match(line, serial)) << line;
    EXPECT_EQ(line.find("/dev/pts"), std::string::npos) << line;
  }
  EXPECT_FALSE(dir.exists("pelmor.cfg")) << "read the configuration";
}

struct FlowCase {
  const char* name;
  const char* setting;  // empty: no FLOW line
  bool crtscts, xon;
  std::vector<std::string> args = {};  // the command line's word, over the setting
};

class Flow : public ::testing::TestWithParam<FlowCase> {};

// A pty has no modem lines, so CTS low is out of reach here (the unit tests
// cover the start-up wait); what reaches the line is the kernel's handshake.
TEST_P(Flow, SetsTheLinesHandshake) {
  const FlowCase& c = GetParam();
  PelmorSession s;
  ASSERT_TRUE(s.start_session({.config = std::string(c.setting), .args = c.args}));
  termios modes{};
  ASSERT_TRUE(s.tnc.line_modes(&modes));
  EXPECT_EQ((modes.c_cflag & CRTSCTS) != 0, c.crtscts);
  EXPECT_EQ((modes.c_iflag & IXON) != 0, c.xon);
  EXPECT_EQ((modes.c_iflag & IXOFF) != 0, c.xon);
  s.t().send("flow\r");
  EXPECT_TRUE(s.tnc.wait_for_bytes("flow\r"));
  EXPECT_EQ(s.exit_program(), 0);
}

// A far port without CTS (ser2net on a pty): the wait says the way out, and
// --flow none for the run takes it.
TEST(Flow, TheCtsWaitNamesFlowNoneAndTheOptionSkipsIt) {
  if (!Ser2net::installed()) GTEST_SKIP() << "ser2net is not installed";
  PelmorSession waiting;
  Ser2net net{waiting.tnc.path()};
  ASSERT_TRUE(net.start());
  waiting.start({.config = "FLOW RTSCTS\n", .args = {net.rfc2217_url()}});
  ASSERT_TRUE(waiting.t().wait_for_text("Waiting for CTS to be raised.", 5000)) << waiting.t().screen_dump();
  int row = row_of(waiting.t(), "Waiting for CTS to be raised.");
  EXPECT_EQ(waiting.t().row_text(row + 1), "Set FLOW NONE (or --flow none) if the TNC has no CTS line.");
  EXPECT_EQ(waiting.t().row_text(row + 2), "Press ESC to abort now.");
  waiting.t().send(keys::ESC);
  EXPECT_EQ(waiting.t().wait_exit(5000), 1);

  PelmorSession s;
  Ser2net free_net{s.tnc.path()};
  ASSERT_TRUE(free_net.start());
  ASSERT_TRUE(s.start_session({.config = "FLOW RTSCTS\n", .args = {free_net.rfc2217_url(), "--flow", "none"}}));
  EXPECT_EQ(row_of(s.t(), "Waiting for CTS"), -1);
  s.t().send("past the wait\r");
  EXPECT_TRUE(s.tnc.wait_for_bytes("past the wait\r")) << s.tnc.received();
  EXPECT_EQ(s.exit_program(), 0);
}

INSTANTIATE_TEST_SUITE_P(Settings, Flow,
                         ::testing::Values(FlowCase{"Default", "", true, false},
                                           FlowCase{"None", "FLOW NONE\n", false, false},
                                           FlowCase{"XonXoff", "FLOW XONXOFF\n", false, true},
                                           FlowCase{"OptionOverSetting", "FLOW XONXOFF\n", false, false,
                                                    {"--flow", "none"}},
                                           FlowCase{"ShortOption", "FLOW NONE\n", false, true, {"-f", "xonxoff"}},
                                           FlowCase{"RtsCtsOption", "FLOW NONE\n", true, false,
                                                    {"--flow=rtscts"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
