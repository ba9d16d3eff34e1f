#include "session/startup_settings.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "kit/keys.h"
#include "session/command_line.h"
#include "tests/support/program_test.h"

namespace {
struct StartupTest : ProgramTest {
  std::filesystem::path old_dir, dir;
  void SetUp() override {
    ProgramTest::SetUp();
    program.window_mode = false;
    old_dir = std::filesystem::current_path();
    char tmpl[] = "/tmp/pelmor-startup-XXXXXX";
    dir = mkdtemp(tmpl);
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    std::filesystem::current_path(old_dir);
    std::filesystem::remove_all(dir);
    ProgramTest::TearDown();
  }
};

TEST_F(StartupTest, TraceFromDashDAnywhereOnTheLine) {
  struct Case {
    std::vector<const char*> args;
    bool trace;
  } cases[] = {
      {{"-d"}, true},         {{"file", "-d"}, true},          {{"-b", "1200", "-d"}, true},
      {{}, false},            {{"-"}, false},                  {{"--", "-d"}, false},
      {{"--speed", "1200"}, false}, {{"--speed", "1200", "-d"}, true}, {{"--speed=1200", "-d"}, true},
      {{"--config", "x.cfg", "-d"}, true}, {{"--list", "-d"}, true},
  };
  for (auto& c : cases) {
    program.trace = false;
    std::vector<char*> argv{const_cast<char*>("pelmor")};
    for (auto a : c.args) argv.push_back(const_cast<char*>(a));
    const CommandLine line = parse_command_line(static_cast<int>(argv.size()), argv.data());
    ASSERT_EQ(line.error, "") << (c.args.empty() ? "" : c.args[0]);
    settings_start.parse_options(line);
    EXPECT_EQ(program.trace, c.trace) << (c.args.empty() ? "" : c.args[0]);
  }
}

TEST_F(StartupTest, SettingsNotesArePrintedAndOnlyAProblemWaitsForAKey) {
  keyboard.type('k');
  settings_start.show_settings_notes({"Line 3:  Vandrel specific setup info ignored....\n", false});
  EXPECT_EQ(console.output, "Line 3:  Vandrel specific setup info ignored....\n");
  EXPECT_EQ(keyboard.pending(), 1u);
  console.output.clear();
  settings_start.show_settings_notes({"NOTE:  Pelmor only supports port speeds up to 115.2k\n", true});
  EXPECT_EQ(console.output, "NOTE:  Pelmor only supports port speeds up to 115.2k\npress any key to continue......\n");
  EXPECT_EQ(keyboard.pending(), 0u);
}

TEST_F(StartupTest, VersionAdvisoryFromSeptember1993UnlessIgnoreVerExists) {
  struct Case {
    TimeOfDay date;
    bool shown;
  } cases[] = {{{1993, 8, 31, 12, 0, 0}, false},
               {{1993, 9, 1, 0, 0, 0}, true},
               {{1994, 1, 1, 0, 0, 0}, true},
               {{1992, 12, 31, 0, 0, 0}, false},
               {{2026, 12, 22, 4, 0, 0}, true}};
  for (auto c : cases) {
    console.output.clear();
    clock.set_time_of_day(c.date);
    keyboard.type(keys::F(1));
    settings_start.version_advisory();
    bool shown = console.output.find("Greetings!  According to your computer's clock, the version\n") !=
                 std::string::npos;
    EXPECT_EQ(shown, c.shown) << c.date.year << "-" << c.date.month;
    EXPECT_EQ(keyboard.pending(), shown ? 0u : 1u);
    while (keyboard.take_key() >= 0) {
    }
  }
  EXPECT_NE(console.output.find("in your current directory called \"ignore.ver\" and I will\n"),
            std::string::npos);
  EXPECT_NE(console.output.find("Press any key to continue......\n"), std::string::npos);

  fclose(fopen("ignore.ver", "w"));
  console.output.clear();
  settings_start.version_advisory();
  EXPECT_EQ(console.output, "");
}
}  // namespace
