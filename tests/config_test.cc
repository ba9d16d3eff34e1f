// pelmor.cfg as the program meets it at start-up: the sample written when it
// is missing, the reports on lines it cannot use, and files that are no text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/pelmor_session.h"

using namespace pc;

namespace {

constexpr std::string_view CONFIG_PROMPT = "press any key to continue......";

// The first row of the console, counting from the top, that holds text.
int row_of(TerminalUnderTest& t, std::string_view text) {
  for (int r = 0; r < t.rows(); ++r)
    if (t.row_text(r).find(text) != std::string::npos) return r;
  return -1;
}

TEST(MissingConfig, WarnsWritesTheSampleAndWaitsForAKey) {
  PelmorSession s;
  s.start({.write_config = false});
  TerminalUnderTest& t = s.t();
  ASSERT_TRUE(t.wait_for_text(CONFIG_PROMPT, 5000)) << t.screen_dump();
  t.wait_quiet(300);
  int top = row_of(t, "WARNING:  file pelmor.cfg not found!");
  ASSERT_GE(top, 0) << t.screen_dump();
  EXPECT_EQ(t.row_text(top), "WARNING:  file pelmor.cfg not found!");
  EXPECT_EQ(t.row_text(top + 1), "Using default values:  COM1, 9600 bps");
  EXPECT_EQ(t.row_text(top + 2), "Creating config file for you as an example......");
  EXPECT_EQ(t.row_text(top + 3), "");
  EXPECT_EQ(t.row_text(top + 4), CONFIG_PROMPT);
  EXPECT_EQ(t.cursor().row, top + 4);
  EXPECT_EQ(t.cursor().col, static_cast<int>(CONFIG_PROMPT.size()));

  EXPECT_EQ(s.dir.read("pelmor.cfg"),
            "# Sample config file for Pelmor --- note that\r\n"
            "# only a few of the config options are shown\r\n"
            "# here....there are MANY more things you can\r\n"
            "# do from within this file!\r\n"
            "#\r\n"
            "# Please see the documentation for more info\r\n"
            "# about the format of this file.\r\n"
            "\r\n"
            "PORTSPEED: 9600\r\n"
            "COMMPORT: 1\r\n");
  EXPECT_EQ(t.raw_output().find("Error opening comm port"), std::string::npos) << "went on without a key";
  EXPECT_EQ(t.raw_output().find("FIFO"), std::string::npos) << "went on without a key";
  EXPECT_EQ(t.raw_output().find("Press any key to begin"), std::string::npos) << "went on without a key";

  // The sample names no device: the default COM1 is tried, whatever it is here.
  t.send(" ");
  EXPECT_TRUE(t.wait_until([&] {
    return row_of(t, "Error opening comm port:  COM1 at 9600 bps") >= 0 || row_of(t, "FIFO") >= 0 ||
           row_of(t, "Waiting for CTS") >= 0 || row_of(t, "Press any key to begin.....") >= 0;
  }, 5000)) << t.screen_dump();
}

// pelmor.cfg cannot be read, and no sample can be created in its place: a link
// into a missing directory (missing: the sample is tried), or a directory of
// that name (said to be one; no sample is tried).
class UnwritableConfig : public ::testing::TestWithParam<const char*> {};

TEST_P(UnwritableConfig, WarnsThatTheSampleCouldNotBeWritten) {
  PelmorSession s;
  std::string kind = GetParam();
  if (kind == "DanglingLink")
    std::filesystem::create_symlink(s.dir.file("nowhere/pelmor.cfg"), s.dir.file("pelmor.cfg"));
  else
    std::filesystem::create_directory(s.dir.file("pelmor.cfg"));
  s.start({.write_config = false});
  TerminalUnderTest& t = s.t();
  ASSERT_TRUE(t.wait_for_text(CONFIG_PROMPT, 5000)) << t.screen_dump();
  t.wait_quiet(300);  // no marker: any key is the one the pause waits for
  if (kind == "Directory") {
    // Not missing, and no sample can take its place: said as it is.
    int top = row_of(t, "WARNING:  file pelmor.cfg cannot be read:  Is a directory");
    ASSERT_GE(top, 0) << t.screen_dump();
    EXPECT_EQ(t.row_text(top + 1), "Using default values:  COM1, 9600 bps");
    EXPECT_EQ(t.row_text(top + 2), "");
    EXPECT_EQ(t.row_text(top + 3), CONFIG_PROMPT);
    return;
  }
  int top = row_of(t, "WARNING:  file pelmor.cfg not found!");
  ASSERT_GE(top, 0) << t.screen_dump();
  EXPECT_EQ(t.row_text(top + 1), "Using default values:  COM1, 9600 bps");
  EXPECT_EQ(t.row_text(top + 2), "Creating config file for you as an example......");
  EXPECT_EQ(t.row_text(top + 3), "");
  EXPECT_EQ(t.row_text(top + 4), "WARNING:  could not create config file!");
  EXPECT_EQ(t.row_text(top + 5), "");
  EXPECT_EQ(t.row_text(top + 6), CONFIG_PROMPT);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnwritableConfig, ::testing::Values("DanglingLink", "Directory"),
                         [](const auto& info) { return std::string(info.param); });

// --config naming something that is no file: it is refused at once, with
// what it is, and start-up goes on with the defaults. /dev/zero would be read
// for ever, a FIFO without a writer would hold the open.
class NotAFileConfig : public ::testing::TestWithParam<const char*> {};

TEST_P(NotAFileConfig, IsRefusedAtOnceAndStartUpGoesOn) {
  PelmorSession s;
  const std::string kind = GetParam();
  std::string path = "/dev/zero", what = "Is a device";
  if (kind == "Fifo") {
    path = s.dir.file("fifo.cfg");
    what = "Is a FIFO";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  } else if (kind == "Directory") {
    path = s.dir.file("cfg.d");
    what = "Is a directory";
    std::filesystem::create_directory(path);
  }
  s.start({.args = {s.tnc.path(), "--config", path}});
  TerminalUnderTest& t = s.t();
  ASSERT_TRUE(t.wait_for_text(CONFIG_PROMPT, 5000)) << t.screen_dump();
  int top = row_of(t, "WARNING:  file " + path + " cannot be read:  " + what);
  ASSERT_GE(top, 0) << t.screen_dump();
  // The sentence may break at a blank before the device's path.
  EXPECT_EQ(t.row_text(top + 1).rfind("Using default values and the command line:  COM1 on", 0), 0u)
      << t.screen_dump();
  t.send(" ");
  ASSERT_TRUE(t.wait_for_text("Press any key to begin.....", 5000)) << t.screen_dump();
  t.send(" ");
  ASSERT_TRUE(t.wait_for_row(20, "Pelmor Version 1.0")) << t.screen_dump();
  EXPECT_EQ(s.exit_program(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotAFileConfig, ::testing::Values("DevZero", "Fifo", "Directory"),
                         [](const auto& info) { return std::string(info.param); });

struct ProblemCase {
  const char* name;
  const char* lines;                   // after a comment and a blank line: the first is line 6
  std::vector<const char*> messages;  // console rows, in order
  bool pause;
};

class ConfigProblem : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(ConfigProblem, PrintsItsMessageAndWaitsForAKeyWhenItCounts) {
  const ProblemCase& c = GetParam();
  PelmorSession s;
  s.start({.config = std::string("# the lines under test\n\n") + c.lines});
  TerminalUnderTest& t = s.t();
  if (c.pause) {
    ASSERT_TRUE(t.wait_for_text(CONFIG_PROMPT, 5000)) << t.screen_dump();
    t.wait_quiet(300);  // no marker: any key is the one the pause waits for
    int top = c.messages.empty() ? 0 : row_of(t, c.messages[0]);
    ASSERT_GE(top, 0) << t.screen_dump();
    for (size_t i = 0; i < c.messages.size(); ++i)
      EXPECT_EQ(t.row_text(top + static_cast<int>(i)), c.messages[i]) << t.screen_dump();
    int after = top + static_cast<int>(c.messages.size());
    EXPECT_EQ(t.row_text(after), CONFIG_PROMPT);
    EXPECT_EQ(t.raw_output().find("Press any key to begin"), std::string::npos) << "went on without a key";
    t.send("q");  // not echoed, and not typed into the session later
    // The key ends the prompt's line: what follows starts a line of its own.
    EXPECT_TRUE(t.wait_until([&] { return t.raw_output().find(std::string(CONFIG_PROMPT) + "\r\n") != std::string::npos; }))
        << t.screen_dump();
  } else {
    // Said without a pause: the messages are there when the title comes.
    ASSERT_TRUE(t.wait_for_text("Press any key to begin.....", 5000)) << t.screen_dump();
    size_t at = 0;
    for (const char* message : c.messages) {
      at = t.raw_output().find(message, at);
      EXPECT_NE(at, std::string::npos) << message;
    }
    EXPECT_EQ(t.raw_output().find("press any key"), std::string::npos);
  }

  // Start-up goes on with the defaults in force.
  ASSERT_TRUE(t.wait_for_text("Press any key to begin.....", 5000)) << t.screen_dump();
  t.send(" ");
  ASSERT_TRUE(t.wait_for_row(20, "Pelmor Version 1.0")) << t.screen_dump();
  EXPECT_EQ(text_at(t, 20, 0, 22), "F1=HELP COM1 9600 8N1 ");
  EXPECT_EQ(colour_mismatch(t, 20, 0, 79, BLUE, LIGHTGRAY), "");
  t.send("x");
  ASSERT_TRUE(t.wait_for_row(21, "x_")) << t.screen_dump();
  EXPECT_EQ(t.row_text(21), "x_");  // the key at the pause was not typed
  t.send("\r");
  EXPECT_TRUE(s.tnc.wait_for_bytes("x\r"));
  EXPECT_EQ(s.tnc.received(), "x\r");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ConfigProblem,
    ::testing::Values(
        // The word and the colours follow, broken at blanks to the 80 columns.
        ProblemCase{"BadColourName", "COLOR STATFG PURPLE\n",
                    {"Bad color name in line 6....",
                     "PURPLE is not a colour; the colours are BLACK, BLUE, GREEN, CYAN, RED, MAGENTA,",
                     "BROWN, LIGHTGRAY, DARKGRAY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTRED,",
                     "LIGHTMAGENTA, YELLOW or WHITE."},
                    true},
        ProblemCase{"ColourMissing", "COLOR STATFG\n",
                    {"Bad color name in line 6....",
                     "No colour is named; the colours are BLACK, BLUE, GREEN, CYAN, RED, MAGENTA,",
                     "BROWN, LIGHTGRAY, DARKGRAY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTRED,",
                     "LIGHTMAGENTA, YELLOW or WHITE."},
                    true},
        ProblemCase{"UnknownSlot", "COLOR NOSUCH RED\n",
                    {"Error:  line 6:  You have asked me to set",
                     "        a color to a system parameter that I don't",
                     "        know anything about....input ignored."},
                    true},
        ProblemCase{"UnknownKey", "FOO 1 # why\n", {"Error reading line number: 6", "FOO 1"}, true},
        ProblemCase{"TabOnly", "\t\n", {"Error reading line number: 6", ""}, true},
        ProblemCase{"ValuesThatDoNotFit", "MARGINBELL 300\nCAPBUFF 1000000\nMYCALL PA3ABCDEFGH\n",
                    {"NOTE:  line 6:  MARGINBELL takes 0 to 255....300 is taken as 255.",
                     "NOTE:  line 7:  CAPBUFF takes 0 to 32767....1000000 is taken as 32767.",
                     "NOTE:  line 8:  MYCALL takes at most 9 characters....cut to PA3ABCDEF."},
                    true},
        ProblemCase{"Comm7", "COMMPORT 7\n",
                    {"WARNING:  This program only works with COM1 through COM4.", "          Using default, COM1"},
                    true},
        ProblemCase{"Speed200000", "PORTSPEED 200000\n", {"NOTE:  Pelmor only supports port speeds up to 115.2k"},
                    true},
        ProblemCase{"TwoProblems", "FOO\n# comment\nCOMMPORT 9\n",
                    {"Error reading line number: 6", "FOO", "WARNING:  This program only works with COM1 through COM4.",
                     "          Using default, COM1"},
                    true},
        ProblemCase{"HostModeKey", "KAMVERSION 5\n", {"Line 6:  Vandrel specific setup info ignored...."}, false},
        ProblemCase{"AfterCtrlZ", "\x1a" "FOO 1\n", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Bytes of every value, NULs and over-long lines included, never a Ctrl-Z that
// would end the file early.
std::string garbage(size_t size) {
  std::string out;
  uint32_t x = 12345;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    char c = static_cast<char>(x >> 16);
    if (c == '\x1a') c = '\0';
    out += c;
  }
  out += std::string(1500, '\xff') + "\r\r" + std::string(600, 'A') + "\n" + std::string(3, '\0') + "\n";
  return out;
}

TEST(GarbageConfig, StartsAnyway) {
  PelmorSession s;
  s.start({.config = garbage(6000)});
  TerminalUnderTest& t = s.t();
  // Past any number of reports and their single pause to the title.
  ASSERT_TRUE(t.wait_until([&] { return row_of(t, "Press any key to begin.....") >= 0 ||
                                        row_of(t, CONFIG_PROMPT) >= 0; }, 5000))
      << t.screen_dump();
  if (row_of(t, "Press any key to begin.....") < 0) {
    EXPECT_NE(row_of(t, "Error reading line number:"), -1) << t.screen_dump();
    t.send(" ");
    ASSERT_TRUE(t.wait_for_text("Press any key to begin.....", 5000)) << t.screen_dump();
  }
  t.send(" ");
  ASSERT_TRUE(t.wait_for_row(20, "Pelmor Version 1.0")) << t.screen_dump();
  EXPECT_EQ(text_at(t, 20, 0, 8), "F1=HELP ");
  t.send("x\r");
  EXPECT_TRUE(s.tnc.wait_for_bytes("x\r"));
  EXPECT_EQ(s.exit_program(), 0);
}

}  // namespace
