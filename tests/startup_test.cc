// The program's spine: start-up with its trace pauses and advisory, the
// command line, the terminal it needs, the exit sequence and the signals.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/pelmor_session.h"

using namespace pc;

namespace {

constexpr std::string_view PROMPT = "press any key to continue....";

struct Pause {
  const char* message;
  bool window;  // in a notice window (else on the console)
};

// The trace pauses of a start-up with the port opened, in their order.
std::vector<Pause> trace_pauses(bool with_init_file) {
  std::vector<Pause> p = {
      {"About to call setdefaults()", false},
      {"Settings file: pelmor.cfg", false},
      {"Now about to open comm port", false},
      {"Comm port opened ok....init_clock() next", false},
      {"init_clock() ok.  now raising DTR and RTS", false},
      {"now setting bi-directional hardware flow", false},
      {"now calling set_que_status(ON,&Port)", false},
      {"now returning from open_comm_port()", false},
      {"Comm port opened ok...proceeding with signal()", false},
      {"about to setup UltraWin control", false},
      {"Screen now under UltraWin's control! (title_screen() next)", true},
      {"Now calling setupwin()", true},
      {"Now calling initbar(CMDWIN)", true},
  };
  if (with_init_file) {
    p.push_back({"Now transmitting your startup file", true});
    p.push_back({"ok, done with startup file", true});
  }
  p.push_back({"now setting idle function to updateclock()", true});
  p.push_back({"now attempting to load function key defs", true});
  p.push_back({"ok, you're on your own now....calling iowatch()", true});
  return p;
}

int row_of(TerminalUnderTest& t, std::string_view text) {
  for (int r = 0; r < t.rows(); ++r)
    if (t.row_text(r).find(text) != std::string::npos) return r;
  return -1;
}

// A window-mode pause: the message and the prompt centred in a notice on rows 3-6
// as wide as the longer of the two, rounded up to even.
void expect_pause_notice(TerminalUnderTest& t, std::string_view message) {
  int width = static_cast<int>(std::max(message.size(), PROMPT.size()));
  int h = (width + 1) / 2;
  int left = 38 - h, right = 42 + h;
  EXPECT_EQ(t.glyph(3, left), U'╔') << t.screen_dump();
  EXPECT_EQ(t.glyph(6, right), U'╝') << t.screen_dump();
  int message_col = column_of(t, 4, message), prompt_col = column_of(t, 5, PROMPT);
  int inside = right - left - 1;
  EXPECT_NEAR(message_col - (left + 1), (inside - static_cast<int>(message.size())) / 2.0, 0.5) << message;
  EXPECT_NEAR(prompt_col - (left + 1), (inside - static_cast<int>(PROMPT.size())) / 2.0, 0.5);
  EXPECT_EQ(colour_mismatch(t, 5, left + 1, right - 1, YELLOW, BLUE), "");
}

class TraceMode : public ::testing::TestWithParam<bool> {};

TEST_P(TraceMode, ShowsEveryPauseInOrderEachWaitingForAKey) {
  const bool init_file = GetParam();
  PelmorSession s;
  if (init_file) s.dir.write("init.txt", "mycall N0CALL\n");
  s.start({.config = init_file ? "INITFILE init.txt\n" : "", .sound = "BELL", .args = {"-d"}});
  TerminalUnderTest& t = s.t();
  std::vector<Pause> pauses = trace_pauses(init_file);
  for (size_t i = 0; i < pauses.size(); ++i) {
    const Pause& p = pauses[i];
    SCOPED_TRACE(p.message);
    ASSERT_TRUE(t.wait_for_text(p.message, 5000)) << t.screen_dump();
    // It waits: nothing further comes until the key. No later marker can show
    // it: the pause reads no TNC text, and any key is the one it waits for.
    t.wait_quiet(150);
    int row = row_of(t, p.message);
    if (p.window) {
      EXPECT_EQ(row, 4);
      expect_pause_notice(t, p.message);
    } else {
      EXPECT_EQ(t.row_text(row), p.message);
      EXPECT_EQ(t.row_text(row + 1), PROMPT);
    }
    if (i + 1 < pauses.size()) {
      EXPECT_EQ(row_of(t, pauses[i + 1].message), -1) << t.screen_dump();
    }
    if (std::string_view(p.message) == "Now calling initbar(CMDWIN)") {
      EXPECT_EQ(text_at(t, 20, 0, 21), "F1=HELP COM1 9600 8N1") << "setupwin has drawn the port";
      EXPECT_EQ(column_of(t, 20, "Pelmor Version"), -1) << "initbar has not run yet";
    }
    if (std::string_view(p.message) == "ok, done with startup file") {
      EXPECT_TRUE(s.tnc.wait_for_bytes("mycall N0CALL\r"));
    }
    // Keys of two parts too: each is taken whole, none reaches the next wait.
    if (i % 3 == 0) t.send(" ");
    else if (i % 3 == 1) t.send(keys::f(5));
    else t.press(Key::Down);
    if (p.window) {
      EXPECT_TRUE(t.wait_until([&] { return row_of(t, p.message) == -1; })) << t.screen_dump();
    }
    if (std::string_view(p.message).starts_with("Screen now under")) {
      ASSERT_TRUE(t.wait_for_text("Press any key to begin.....")) << t.screen_dump();
      t.send(" ");
    }
  }
  EXPECT_TRUE(t.wait_until([&] { return t.glyph(20, 78) != U' '; })) << "no clock\n" << t.screen_dump();
  EXPECT_EQ(text_at(t, 20, 29, 20), " Pelmor Version 1.0 ");
  t.send("k");  // echoed after whatever the keys above did
  ASSERT_TRUE(t.wait_for_row(21, "k_")) << t.screen_dump();
  EXPECT_EQ(t.raw_output().find('\a'), std::string::npos) << "a key beeped";
  EXPECT_EQ(t.row_text(21), "k_");
  t.send("\r");
  EXPECT_TRUE(s.tnc.wait_for_bytes("k\r"));
  EXPECT_EQ(s.tnc.received(), std::string(init_file ? "mycall N0CALL\r" : "") + "k\r");
  EXPECT_EQ(s.exit_program(), 0);
}

INSTANTIATE_TEST_SUITE_P(InitFile, TraceMode, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Set" : "Empty"; });

// -d sets trace mode wherever it stands, alone or in a group, before or after
// the device ("@tnc" stands for the test's line); option values are skipped.
struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  bool trace;
};

class Options : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Options, TraceModeOnlyFromAnOptionGroupWithD) {
  PelmorSession s;
  std::vector<std::string> args = GetParam().args;
  for (std::string& a : args)
    if (a == "@tnc") a = s.tnc.path();
  s.start({.args = args});
  TerminalUnderTest& t = s.t();
  if (GetParam().trace) {
    EXPECT_TRUE(t.wait_for_text("About to call setdefaults()", 5000)) << t.screen_dump();
    return;
  }
  ASSERT_TRUE(t.wait_for_text("Press any key to begin.....", 5000)) << t.screen_dump();
  EXPECT_EQ(t.raw_output().find("About to call"), std::string::npos);
  EXPECT_EQ(t.raw_output().find("press any key to continue"), std::string::npos);
  t.send(" ");
  EXPECT_TRUE(t.wait_for_row(20, "Pelmor Version 1.0"));
  t.send("k");  // the main loop echoes it after the last of the start-up
  ASSERT_TRUE(t.wait_for_row(21, "k_")) << t.screen_dump();
  EXPECT_EQ(t.raw_output().find("now setting idle function"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Arguments, Options,
                         ::testing::Values(OptionCase{"DAfterTheDevice", {"@tnc", "-d"}, true},
                                           OptionCase{"WordOnly", {"@tnc"}, false},
                                           OptionCase{"DInAGroup", {"-db", "9600"}, true},
                                           OptionCase{"SecondGroup", {"-b9600", "-d"}, true},
                                           OptionCase{"BValueIsNoD", {"-b", "9600"}, false},
                                           OptionCase{"NoDInSpeed", {"--speed", "9600"}, false},
                                           OptionCase{"DAfterSpeed", {"--speed", "9600", "-d"}, true},
                                           OptionCase{"DAfterConfig", {"--config=pelmor.cfg", "-d"}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

const char* const ADVISORY[] = {
    "Greetings!  According to your computer's clock, the version",
    "of Pelmor that you have is pretty old, and there may well",
    "have been substantial improvements since its release.",
    "",
    "This will in no way impact the operation of the version that",
    "you have --- this notice is simply to inform you, the user,",
    "that there is likely to be a new version out there.",
    "",
    "To bypass this advisory in the future, simply create a file",
    "in your current directory called \"ignore.ver\" and I will",
    "not bother you with this again.",
    "",
    "Press any key to continue......",
};

TEST(Advisory, ShownOnAClearScreenUntilAKeyWithoutIgnoreVer) {
  PelmorSession s;
  s.start({.ignore_ver = false});
  TerminalUnderTest& t = s.t();
  ASSERT_TRUE(t.wait_for_text("Press any key to continue......", 5000)) << t.screen_dump();
  // No marker can show that it waits: any key is the one it waits for.
  t.wait_quiet(300);
  for (int row = 0; row < 13; ++row) EXPECT_EQ(t.row_text(row), ADVISORY[row]) << "row " << row;
  for (int row = 13; row < 25; ++row) EXPECT_EQ(t.row_text(row), "") << "row " << row;
  EXPECT_EQ(t.raw_output().find("Press any key to begin"), std::string::npos) << "went on without a key";
  t.send(keys::f(4));  // a key of two parts, taken whole and not echoed
  ASSERT_TRUE(t.wait_for_text("Press any key to begin.....", 5000)) << t.screen_dump();
  // A pty has no UART: no word of a FIFO.
  EXPECT_EQ(t.raw_output().find("FIFO"), std::string::npos);
  t.send(" ");
  ASSERT_TRUE(t.wait_for_row(20, "Pelmor Version 1.0"));
  t.send("k");
  ASSERT_TRUE(t.wait_for_row(21, "k_")) << t.screen_dump();
  EXPECT_EQ(t.row_text(21), "k_");  // the F4 went nowhere: only what came after it stands there
}

TEST(Advisory, AbsentWithIgnoreVer) {
  PelmorSession s;
  ASSERT_TRUE(s.start_session({.ignore_ver = true}));
  EXPECT_EQ(s.t().raw_output().find("Greetings!"), std::string::npos);
}

// ALT-X answered with n: the exit question goes and everything is as it was.
TEST(Exit, AnsweredNoContinuesUnchanged) {
  PelmorSession s;
  ASSERT_TRUE(s.start_session());
  TerminalUnderTest& t = s.t();
  s.tnc.send("cmd:");
  ASSERT_TRUE(t.wait_for_row(0, "cmd:"));
  t.send("ab");
  ASSERT_TRUE(t.wait_for_row(21, "ab_"));

  t.send(keys::alt('x'));
  ASSERT_TRUE(t.wait_for_row(9, "Do you REALLY want to do exit now? [Y/n]")) << t.screen_dump();
  t.wait_quiet(100);
  EXPECT_EQ(t.glyph(7, 18), U'╔');
  EXPECT_EQ(t.glyph(12, 62), U'╝');
  EXPECT_NEAR(column_of(t, 9, "Do you REALLY"), 20.5, 0.5);  // centred in 43 columns
  EXPECT_EQ(colour_mismatch(t, 9, 19, 61, YELLOW, BLUE), "");
  EXPECT_EQ(colour_mismatch(t, 7, 18, 62, WHITE, RED), "");
  std::string time = text_at(t, 20, 71, 8);
  EXPECT_TRUE(t.wait_until([&] { return text_at(t, 20, 71, 8) != time; })) << "the clock stands still";

  t.send("n");
  EXPECT_TRUE(t.wait_until([&] {
    for (int row = 1; row < 20; ++row)
      if (!t.row_text(row).empty()) return false;
    return true;
  })) << t.screen_dump();
  EXPECT_EQ(t.row_text(0), "cmd:");
  EXPECT_EQ(t.row_text(21), "ab_");
  EXPECT_EQ(text_at(t, 20, 0, 21), "F1=HELP COM1 9600 8N1");
  EXPECT_TRUE(t.running());
  t.send("c\r");
  EXPECT_TRUE(s.tnc.wait_for_bytes("abc\r"));
  s.tnc.send("\rnext");
  EXPECT_TRUE(t.wait_for_row(1, "next"));
}

class ExitAnswer : public ::testing::TestWithParam<const char*> {};

TEST_P(ExitAnswer, EndsWithCodeZeroAndTheFarewellBox) {
  PelmorSession s;
  ASSERT_TRUE(s.start_session());
  TerminalUnderTest& t = s.t();
  t.send(keys::alt('x'));
  ASSERT_TRUE(t.wait_for_text("Do you REALLY want to do exit now? [Y/n]")) << t.screen_dump();
  t.send(GetParam());
  EXPECT_EQ(t.wait_exit(5000), 0);
  ASSERT_TRUE(t.wait_for_text("Thank you for using Pelmor.")) << t.screen_dump();
  // draw_box(1, 1, 5, 31) on the console: columns 1-31, rows 1-5 counted from 1.
  std::string rule;
  for (int i = 0; i < 29; ++i) rule += "═";
  EXPECT_EQ(t.row_text(0), "╔" + rule + "╗") << t.screen_dump();
  EXPECT_EQ(t.row_text(1), "║ Thank you for using Pelmor. ║");
  EXPECT_EQ(t.row_text(2), "║" + std::string(29, ' ') + "║");
  EXPECT_EQ(t.row_text(3), "║" + std::string(29, ' ') + "║");
  EXPECT_EQ(t.row_text(4), "╚" + rule + "╝");
  for (int row = 5; row < 25; ++row) EXPECT_EQ(t.row_text(row), "") << "row " << row;
  EXPECT_EQ(t.cursor().row, 6);
  EXPECT_EQ(t.cursor().col, 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, ExitAnswer, ::testing::Values("\r", "y", "Y", "\x1b[B"),
                         [](const auto& info) {
                           std::string k = info.param;
                           return k == "\r" ? std::string("Enter") : k == "y" ? std::string("y")
                                                                  : k == "Y" ? std::string("Y")
                                                                             : std::string("Down");
                         });

struct LongOption {
  const char* option;
  const char* first_line;
};

class LongOptions : public ::testing::TestWithParam<LongOption> {};

TEST_P(LongOptions, PrintAndExitZero) {
  ScratchDir dir;
  Process p({PELMOR_BINARY, GetParam().option}, {.cwd = dir.path()});
  EXPECT_EQ(p.read_line(), GetParam().first_line);
  EXPECT_EQ(p.wait_exit(3000), 0);
  EXPECT_FALSE(dir.exists("pelmor.cfg")) << "read the configuration";
}

INSTANTIATE_TEST_SUITE_P(Help, LongOptions,
                         ::testing::Values(LongOption{"--help", "Usage: pelmor [OPTION]... [DEVICE]"},
                                           LongOption{"--version", "pelmor 1.0"}),
                         [](const auto& info) { return std::string(info.param.option + 2); });

// Sizes below the least the layout takes, and the layout: SCREEN DESIGN needs 80 x 25.
struct SmallCase {
  TerminalSize size;
  const char* screen;  // the SCREEN setting
  const char* least;
};

class SmallTerminal : public ::testing::TestWithParam<SmallCase> {};

TEST_P(SmallTerminal, IsRefusedNamingBothSizes) {
  TerminalSize size = GetParam().size;
  PelmorSession s;
  s.start({.config = std::string("SCREEN ") + GetParam().screen + "\n", .size = size});
  TerminalUnderTest& t = s.t();
  int code = t.wait_exit(3000);
  EXPECT_NE(code, 0);
  EXPECT_NE(code, TerminalUnderTest::STILL_RUNNING);
  std::string all;
  for (int row = 0; row < t.rows(); ++row) all += t.row_text(row) + " ";
  EXPECT_NE(all.find(GetParam().least), std::string::npos) << t.screen_dump();
  EXPECT_NE(all.find("Pelmor needs a terminal"), std::string::npos) << t.screen_dump();
  EXPECT_EQ(all.find("pelmor: Pelmor"), std::string::npos) << "the program named twice\n" << t.screen_dump();
  std::string here = std::to_string(size.cols) + " x " + std::to_string(size.rows);
  EXPECT_NE(all.find(here), std::string::npos) << here << "\n" << t.screen_dump();
  EXPECT_EQ(t.raw_output().find("\x1b[?1049h"), std::string::npos) << "took the screen";
  EXPECT_FALSE(s.tnc.peer_open());
}

// An xterm too small that takes the window-size request grows, and the start goes on.
TEST(SmallTerminal, AnXtermThatGrowsOnRequestIsTaken) {
  for (auto [screen, rows, request] : {std::tuple{"DESIGN", 25, "\x1b[8;25;80t"}, std::tuple{"FILL", 24, "\x1b[8;24;80t"}}) {
    PelmorSession s;
    s.start({.config = std::string("SCREEN ") + screen + "\n", .size = {rows - 1, 80}});
    TerminalUnderTest& t = s.t();
    ASSERT_TRUE(t.wait_until([&] { return t.raw_output().find(request) != std::string::npos; }))
        << screen << "\n" << t.screen_dump();
    t.resize({rows, 80});
    ASSERT_TRUE(t.wait_for_text("Press any key to begin.....", 5000)) << t.screen_dump();
    t.send(" ");
    ASSERT_TRUE(t.wait_for_row(rows - 5, "Pelmor Version 1.0")) << t.screen_dump();
    EXPECT_EQ(s.exit_program(), 0);
  }
}

TEST(SmallTerminal, EightyByTwentyFourSaysHowToGetTheRow) {
  PelmorSession s;
  s.start({.config = "SCREEN DESIGN\n", .size = {24, 80}});
  TerminalUnderTest& t = s.t();
  EXPECT_EQ(t.wait_exit(5000), 1);
  EXPECT_TRUE(t.wait_for_text("To get the 25th row, make the window one row taller")) << t.screen_dump();
  // Broken at blanks to the 80 columns, no word cut in two.
  int top = 0;
  while (top < t.rows() && t.row_text(top).find("To get the 25th row") == std::string::npos) ++top;
  ASSERT_LT(top + 2, t.rows());
  EXPECT_EQ(t.row_text(top), "To get the 25th row, make the window one row taller, or start the terminal at");
  EXPECT_EQ(t.row_text(top + 1), "that size (for example xterm -geometry 80x25, or gnome-terminal");
  EXPECT_EQ(t.row_text(top + 2), "--geometry=80x25).");
}

TEST(UnknownTerminal, NamesItsType) {
  PelmorSession s;
  s.start({.env = {"TERM=pelmor-no-such-term"}});
  TerminalUnderTest& t = s.t();
  EXPECT_EQ(t.wait_exit(5000), 1);
  EXPECT_TRUE(t.wait_for_text("Pelmor cannot take over this terminal (TERM=pelmor-no-such-term):"))
      << t.screen_dump();
  EXPECT_TRUE(t.wait_for_text("curses knows no terminal of that type. Set TERM to a type this system"))
      << t.screen_dump();
  EXPECT_FALSE(s.tnc.peer_open()) << "the port stayed open";
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallTerminal,
                         ::testing::Values(SmallCase{{20, 70}, "DESIGN", "80 x 25"},
                                           SmallCase{{24, 80}, "DESIGN", "80 x 25"},
                                           SmallCase{{25, 79}, "DESIGN", "80 x 25"},
                                           SmallCase{{20, 70}, "FILL", "80 x 24"},
                                           SmallCase{{23, 80}, "FILL", "80 x 24"},
                                           SmallCase{{24, 79}, "FILL", "80 x 24"}),
                         [](const auto& info) {
                           return std::string(info.param.screen) + std::to_string(info.param.size.rows) + "x" +
                                  std::to_string(info.param.size.cols);
                         });

TEST(LongOption, UnknownIsRefused) {
  PelmorSession s;
  s.start({.args = {"--bogus"}});
  EXPECT_EQ(s.t().wait_exit(3000), 2);
  EXPECT_TRUE(s.t().wait_for_text("pelmor: unknown option --bogus")) << s.t().screen_dump();
  EXPECT_TRUE(s.t().wait_for_text("Try \"pelmor --help\".")) << s.t().screen_dump();
}

// The alternate screen entered for window mode and left again at the end.
bool left_window_mode(const std::string& raw) {
  size_t enter = raw.rfind("\x1b[?1049h");
  size_t leave = raw.rfind("\x1b[?1049l");
  return enter != std::string::npos && leave != std::string::npos && leave > enter;
}

// Pelmor started from a shell that shows the terminal's modes before and after
// it, and its exit code.
class ShellRun {
 public:
  // input: a shell redirection of pelmor's standard input, e.g. "< /dev/null".
  void start(const PelmorOptions& options, const std::string& input = "") {
    s.write_files(options);
    std::string script = std::string("stty -a; echo '<<before'; '") + PELMOR_BINARY + "' " + input +
                         "; echo \"<<code $?\"; stty -a; echo '<<after'";
    s.term = std::make_unique<TerminalUnderTest>(std::vector<std::string>{"/bin/sh", "-c", script},
                                                 Launch{.cwd = s.dir.path(), .env = sanitizer_env()});
  }

  // The shell's child, once it runs.
  pid_t pelmor_pid() {
    for (int tries = 0; tries < 300; ++tries) {
      for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state;
        pid_t ppid;
        if (rest >> state >> ppid && ppid == s.t().pid()) return std::stoi(entry.path().filename().string());
      }
      s.t().pump(10);
    }
    return -1;
  }

  // What the shell printed after pelmor: its exit code and whether the modes
  // are those from before.
  void expect_ended_with(int code) {
    EXPECT_EQ(s.t().wait_exit(5000), 0) << s.t().screen_dump();
    const std::string& raw = s.t().raw_output();
    size_t before = raw.find("<<before"), code_at = raw.find("<<code "), after = raw.find("<<after");
    ASSERT_TRUE(before != std::string::npos && code_at != std::string::npos && after != std::string::npos)
        << s.t().screen_dump();
    size_t code_end = raw.find('\n', code_at);
    EXPECT_EQ(std::stoi(raw.substr(code_at + 7, code_end - code_at - 7)), code);
    std::string modes = raw.substr(0, before);
    EXPECT_NE(modes.find("icanon"), std::string::npos) << modes;
    EXPECT_EQ(raw.substr(code_end + 1, after - code_end - 1), modes) << "terminal modes changed";
  }

  PelmorSession s;
};

TEST(Advisory, ClearsTheConsoleFirst) {
  ShellRun run;
  run.start({.ignore_ver = false});
  TerminalUnderTest& t = run.s.t();
  ASSERT_TRUE(t.wait_for_text("Press any key to continue......", 5000)) << t.screen_dump();
  t.wait_quiet(200);  // no marker: any key is the one it waits for
  ASSERT_NE(t.raw_output().find("<<before"), std::string::npos);
  for (int row = 0; row < 13; ++row) EXPECT_EQ(t.row_text(row), ADVISORY[row]) << t.screen_dump();
  for (int row = 13; row < 25; ++row) EXPECT_EQ(t.row_text(row), "") << t.screen_dump();
}

struct EndCase {
  const char* name;
  int sig;            // 0: ALT-X and Enter
  const char* state;  // where the program is when it is told to end
  int code;
};

class Ending : public ::testing::TestWithParam<EndCase> {};

TEST_P(Ending, EndsPromptlyAndGivesTheTerminalBack) {
  const EndCase& c = GetParam();
  ShellRun run;
  std::string state = c.state;
  run.start({.config = state == "config pause" ? "NOSUCHKEY\n" : ""});
  TerminalUnderTest& t = run.s.t();
  pid_t pid = run.pelmor_pid();
  ASSERT_GT(pid, 0);
  if (state == "config pause") {
    ASSERT_TRUE(t.wait_for_text("press any key to continue......", 5000)) << t.screen_dump();
  } else {
    ASSERT_TRUE(t.wait_for_text("Press any key to begin.....", 5000)) << t.screen_dump();
    if (state != "title") {
      t.send(" ");
      ASSERT_TRUE(t.wait_for_row(20, "Pelmor Version 1.0")) << t.screen_dump();
    }
    if (state == "help") {
      t.send(keys::f(1));
      ASSERT_TRUE(t.wait_for_text("Press any key to exit HELP")) << t.screen_dump();
    }
  }
  t.wait_quiet(100);
  if (c.sig) {
    kill(pid, c.sig);
  } else {
    t.send(keys::alt('x'));
    ASSERT_TRUE(t.wait_for_text("Do you REALLY want to do exit now? [Y/n]")) << t.screen_dump();
    t.send(keys::ENTER);
  }
  ASSERT_TRUE(t.wait_until([&] { return t.raw_output().find("<<after") != std::string::npos; }, 3000))
      << "still running\n" << t.screen_dump();
  run.expect_ended_with(c.code);
  EXPECT_FALSE(run.s.tnc.peer_open());
  EXPECT_TRUE(t.cursor().visible);
  if (state != "config pause") {
    EXPECT_TRUE(left_window_mode(t.raw_output()));
  }
}

// While the program is stopped the shell has its terminal back as it was: line
// editing and echo (dash, unlike bash, gives no modes of its own). A shell with
// job control stops it and shows the modes; fg continues it, and it takes the
// terminal back: in the main loop, or before window mode, where the start goes
// on once continued.
struct StopPoint {
  const char* name;
  bool in_main_loop;  // else at the title screen, before window mode
};

class Suspend : public ::testing::TestWithParam<StopPoint> {};

TEST_P(Suspend, StoppedTheShellHasItsModesAndContinuedTheProgramTakesTheTerminalBack) {
  const StopPoint& p = GetParam();
  ShellRun run;
  run.s.write_files({});
  std::string script = std::string("set -m; '") + PELMOR_BINARY +
                       "'; echo \"<<stopped $?\"; stty -a; echo '<<modes'; fg; echo \"<<code $?\"";
  run.s.term = std::make_unique<TerminalUnderTest>(std::vector<std::string>{"/bin/sh", "-c", script},
                                                   Launch{.cwd = run.s.dir.path(), .env = sanitizer_env()});
  TerminalUnderTest& t = run.s.t();
  pid_t pid = run.pelmor_pid();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(t.wait_for_text("Press any key to begin.....", 5000)) << t.screen_dump();
  if (p.in_main_loop) {
    t.send(" ");
    ASSERT_TRUE(t.wait_for_row(20, "Pelmor Version 1.0")) << t.screen_dump();
  }

  kill(pid, SIGTSTP);
  ASSERT_TRUE(t.wait_until([&] { return t.raw_output().find("<<modes") != std::string::npos; }, 5000))
      << "not stopped\n" << t.screen_dump();
  const std::string& raw = t.raw_output();
  std::string modes = raw.substr(raw.find("<<stopped"), raw.find("<<modes") - raw.find("<<stopped"));
  std::set<std::string> words;
  std::istringstream split(modes);
  for (std::string word; split >> word;) words.insert(word);
  for (const char* mode : {"icanon", "echo", "icrnl", "isig"})
    EXPECT_TRUE(words.count(mode)) << mode << " missing while stopped:\n" << modes;

  // fg: the screen comes back whole (the title's key first) and keys work again.
  if (!p.in_main_loop) t.send(" ");
  ASSERT_TRUE(t.wait_for_row(20, "Pelmor Version 1.0", 5000)) << t.screen_dump();
  t.send("after");
  EXPECT_TRUE(t.wait_for_row(21, "after_")) << t.screen_dump();
  t.send(keys::alt('x'));
  ASSERT_TRUE(t.wait_for_text("Do you REALLY want to do exit now? [Y/n]")) << t.screen_dump();
  t.send(keys::ENTER);
  EXPECT_TRUE(t.wait_until([&] { return t.raw_output().find("<<code 0") != std::string::npos; }, 5000))
      << t.screen_dump();
}

INSTANTIATE_TEST_SUITE_P(StopPoints, Suspend,
                         ::testing::Values(StopPoint{"InTheMainLoop", true}, StopPoint{"AtTheTitle", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Keys that can never come again (standard input at its end, a terminal hung
// up that is not the controlling one): the end in order, as on SIGHUP.
TEST(EndOfInput, EndsTheProgramAsAHangUp) {
  ShellRun run;
  run.start({}, "< /dev/null");
  run.expect_ended_with(129);
  EXPECT_FALSE(run.s.tnc.peer_open());
}

INSTANTIATE_TEST_SUITE_P(
    Signals, Ending,
    ::testing::Values(EndCase{"AltX", 0, "main loop", 0}, EndCase{"TermInMainLoop", SIGTERM, "main loop", 143},
                      EndCase{"HupInMainLoop", SIGHUP, "main loop", 129}, EndCase{"TermInHelp", SIGTERM, "help", 143},
                      EndCase{"HupAtTitle", SIGHUP, "title", 129},
                      EndCase{"TermAtConfigPause", SIGTERM, "config pause", 143},
                      EndCase{"IntAtConfigPause", SIGINT, "config pause", 130}),
    [](const auto& info) { return std::string(info.param.name); });

// After an end by signal the console is as window mode found it.
TEST(EndBySignal, BringsBackTheConsoleOfTheStart) {
  PelmorSession s;
  // A line the start-up reports without a pause: console text before window mode.
  ASSERT_TRUE(s.start_session({.config = "KAMVERSION 5\n"}));
  TerminalUnderTest& t = s.t();
  t.signal(SIGTERM);
  EXPECT_EQ(t.wait_exit(3000), 128 + SIGTERM) << t.screen_dump();
  EXPECT_TRUE(t.wait_for_text("Vandrel specific setup info ignored....")) << t.screen_dump();
  for (int row = 0; row < t.rows(); ++row)
    EXPECT_EQ(t.row_text(row).find("Pelmor Version"), std::string::npos) << t.screen_dump();
}

// A crash while the screen is being drawn (received text flowing) still gives
// the terminal back: the normal screen, the cursor shown, the modes of before.
class Crash : public ::testing::TestWithParam<int> {};

TEST_P(Crash, InTheMiddleOfAnUpdateLeavesTheTerminalUsable) {
  ShellRun run;
  run.start({});
  TerminalUnderTest& t = run.s.t();
  pid_t pid = run.pelmor_pid();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(t.wait_for_text("Press any key to begin.....", 5000)) << t.screen_dump();
  t.send(" ");
  ASSERT_TRUE(t.wait_for_row(20, "Pelmor Version 1.0")) << t.screen_dump();

  // Lines a piece at a time, so that the crash comes while they are drawn and
  // the line never holds more than the program was still to read.
  std::string line;
  for (int i = 0; i < 40; ++i) line += static_cast<char>('A' + i % 26);
  line += "\r\n";
  auto send_lines = [&](int n) {
    for (int i = 0; i < n; ++i) {
      run.s.tnc.send(std::to_string(i) + line);
      t.pump(1);  // the program's screen output must not back up meanwhile
    }
  };
  send_lines(200);
  EXPECT_TRUE(t.wait_for_text("199ABCDEF", 5000)) << t.screen_dump();
  send_lines(20);
  kill(pid, GetParam());
  ASSERT_TRUE(t.wait_until([&] { return t.raw_output().find("<<after") != std::string::npos; }, 5000))
      << "still running\n" << t.screen_dump();
  run.expect_ended_with(128 + GetParam());
  EXPECT_TRUE(t.cursor().visible);
  EXPECT_TRUE(left_window_mode(t.raw_output()));
  // The normal screen again: what the start-up printed before window mode.
  EXPECT_TRUE(t.wait_for_text("<<before")) << t.screen_dump();
  for (int row = 0; row < t.rows(); ++row)
    EXPECT_EQ(t.row_text(row).find("Pelmor Version"), std::string::npos) << t.screen_dump();
}

INSTANTIATE_TEST_SUITE_P(Signals, Crash, ::testing::Values(SIGSEGV, SIGABRT),
                         [](const auto& info) { return std::string(info.param == SIGSEGV ? "SEGV" : "ABRT"); });

// SIGINT is the operator's break: one 0x03 to the TNC each time, wherever the
// program waits, and the session goes on with its screen drawn anew.
class Interrupt : public ::testing::TestWithParam<const char*> {};

TEST_P(Interrupt, SendsCtrlCToTheTncAndKeepsTheScreen) {
  std::string state = GetParam();
  PelmorSession s;
  ASSERT_TRUE(s.start_session());
  TerminalUnderTest& t = s.t();
  s.tnc.send("cmd:");
  ASSERT_TRUE(t.wait_for_row(0, "cmd:"));
  t.send("ab");
  ASSERT_TRUE(t.wait_for_row(21, "ab_"));
  int row = -1;
  std::string text;
  if (state == "help") {
    t.send(keys::f(1));
    row = 20, text = "Press any key to exit HELP";
  } else if (state == "exit question") {
    t.send(keys::alt('x'));
    row = 9, text = "Do you REALLY want to do exit now? [Y/n]";
  }
  if (row >= 0) {
    ASSERT_TRUE(t.wait_for_row(row, text)) << t.screen_dump();
  }
  t.wait_quiet(100);

  for (int i = 0; i < 2; ++i) {
    t.signal(SIGINT);
    EXPECT_TRUE(s.tnc.wait_for_bytes("\x03")) << "break " << i + 1;
  }
  // No later marker fits while a pop-up is up: a key would answer it.
  t.wait_quiet(200);
  EXPECT_TRUE(t.running());
  if (row >= 0) {
    EXPECT_NE(column_of(t, row, text), -1) << "the pop-up is gone\n" << t.screen_dump();
    t.send("n");
  }
  EXPECT_TRUE(t.wait_until([&] {
    for (int row = 1; row < 20; ++row)
      if (!t.row_text(row).empty()) return false;
    return t.row_text(0) == "cmd:" && t.row_text(21) == "ab_";
  })) << t.screen_dump();
  EXPECT_EQ(text_at(t, 20, 0, 21), "F1=HELP COM1 9600 8N1");
  EXPECT_EQ(text_at(t, 20, 29, 20), " Pelmor Version 1.0 ");
  EXPECT_EQ(colour_mismatch(t, 20, 0, 79, BLUE, LIGHTGRAY), "");
  t.send("c\r");
  EXPECT_TRUE(s.tnc.wait_for_bytes("abc\r"));
  EXPECT_EQ(s.tnc.received(), "\x03\x03" "abc\r");
}

INSTANTIATE_TEST_SUITE_P(Waits, Interrupt, ::testing::Values("main loop", "help", "exit question"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::erase(name, ' ');
                           return name;
                         });

// Once its handler is in place the break works in the start-up waits too.
class InterruptAtStart : public ::testing::TestWithParam<const char*> {};

TEST_P(InterruptAtStart, SendsCtrlCAndTheWaitGoesOn) {
  std::string state = GetParam();
  PelmorSession s;
  s.start({.args = state == "ConsolePause" ? std::vector<std::string>{"-d"} : std::vector<std::string>{}});
  TerminalUnderTest& t = s.t();
  std::string waiting = state == "ConsolePause" ? "about to setup UltraWin control" : "Press any key to begin.....";
  if (state == "ConsolePause") {
    for (const Pause& p : trace_pauses(false)) {
      ASSERT_TRUE(t.wait_for_text(p.message, 5000)) << t.screen_dump();
      if (p.message == waiting) break;
      t.wait_quiet(50);
      t.send(" ");
    }
  }
  ASSERT_TRUE(t.wait_for_text(waiting, 5000)) << t.screen_dump();
  t.wait_quiet(100);
  std::vector<std::string> before;
  for (int r = 0; r < 25; ++r) before.push_back(t.row_text(r));
  for (int i = 0; i < 2; ++i) {
    t.signal(SIGINT);
    EXPECT_TRUE(s.tnc.wait_for_bytes("\x03")) << "break " << i + 1;
  }
  // No later marker can show the screen untouched: the start-up waits read no
  // TNC text, and any key is the one they wait for.
  t.wait_quiet(200);
  ASSERT_TRUE(t.running());
  for (int r = 0; r < 25; ++r) EXPECT_EQ(t.row_text(r), before[r]) << "row " << r;
  t.send(" ");
  if (state == "ConsolePause")
    EXPECT_TRUE(t.wait_for_row(4, "Screen now under UltraWin's control!")) << t.screen_dump();
  else
    EXPECT_TRUE(t.wait_for_row(20, "Pelmor Version 1.0")) << t.screen_dump();
  EXPECT_EQ(s.tnc.received(), "\x03\x03");
}

INSTANTIATE_TEST_SUITE_P(Waits, InterruptAtStart, ::testing::Values("ConsolePause", "TitleScreen"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
