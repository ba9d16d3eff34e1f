#include "screen/command_prompt.h"

#include <cstdlib>
#include <deque>
#include <filesystem>

#include "kit/entry_field.h"
#include "kit/keys.h"
#include "platform/temp_dir.h"
#include "services/external.h"
#include "tests/support/program_test.h"

namespace {
struct CommandPromptTest : ProgramTest {
  TempDir dir;
  std::filesystem::path was;
  std::string saved_shell;
  bool had_shell = false;
  std::deque<int> script;
  std::vector<std::string> pictures;  // rows 7-11 at each key wait

  void SetUp() override {
    ProgramTest::SetUp();
    build_layout();
    was = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    if (const char* s = getenv("SHELL")) {
      had_shell = true;
      saved_shell = s;
    }
    setenv("SHELL", "/bin/sh", 1);
    clock.on_wait = [&](int64_t) {
      std::string p;
      for (int r = 7; r <= 11; ++r) p += row(r) + "\n";
      pictures.push_back(p);
      if (!script.empty() && !keyboard.key_waiting()) {
        keyboard.type(script.front());
        script.pop_front();
      }
    };
  }
  void TearDown() override {
    std::filesystem::current_path(was);
    if (had_shell)
      setenv("SHELL", saved_shell.c_str(), 1);
    else
      unsetenv("SHELL");
    ProgramTest::TearDown();
  }
  void type(const std::string& text) {
    for (char c : text) script.push_back(static_cast<unsigned char>(c));
  }
};

// Case is part of a command on Linux; its output waits for a key under the
// exit status, and only then is the screen drawn again.
TEST_F(CommandPromptTest, ACommandRunsAsTypedAndItsEndWaitsForAKey) {
  type("echo RAN > MADE; exit 4");
  script.push_back(keys::ENTER);
  script.push_back('q');
  command_prompt.run_command_prompt({});
  ASSERT_FALSE(pictures.empty());
  EXPECT_NE(pictures.front().find(" Please enter the command now (ESC to abort)"), std::string::npos) << pictures.front();
  EXPECT_TRUE(std::filesystem::exists("MADE"));
  EXPECT_FALSE(std::filesystem::exists("made"));
  EXPECT_TRUE(script.empty()) << "the key after the command was not waited for";
  EXPECT_NE(console.output.find("\nThe command ended with exit status 4.\nPress any key to return to Pelmor"),
            std::string::npos)
      << console.output;
  EXPECT_EQ(fake_screen.suspends, 1);
  EXPECT_EQ(fake_screen.redraws, 1);
  EXPECT_EQ(fake_screen.open_windows(), 5);
}

TEST_F(CommandPromptTest, NoStatusForACommandThatSucceeds) {
  EXPECT_EQ(command_end_text(0), "\nPress any key to return to Pelmor");
  EXPECT_EQ(command_end_text(130), "\nThe command ended with exit status 130.\nPress any key to return to Pelmor");
}

TEST_F(CommandPromptTest, EscRunsNothing) {
  type("touch made");
  script.push_back(keys::ESC);
  command_prompt.run_command_prompt({});
  EXPECT_FALSE(std::filesystem::exists("made"));
  EXPECT_EQ(fake_screen.suspends, 0);
  EXPECT_EQ(fake_screen.open_windows(), 5);
}

TEST_F(CommandPromptTest, ALongCommandScrollsItsViewWithTheMarks) {
  std::string command = "touch " + std::string(60, 'a');
  type(command);
  script.push_back(keys::HOME);
  script.push_back(keys::ENTER);
  script.push_back(' ');  // after the command
  command_prompt.run_command_prompt({});
  EXPECT_TRUE(std::filesystem::exists(std::string(60, 'a')));
  // The window's inside starts at column 11; the field at column 2 of its second row.
  bool left_mark = false, right_mark = false;
  for (const std::string& p : pictures) {
    std::string field_row = p.substr(2 * 81, 80);  // screen row 9
    left_mark |= field_row[12] == MARK_HIDDEN_LEFT && field_row[13 + 46] == ' ';
    right_mark |= field_row[12] == ' ' && field_row[13 + 46] == MARK_HIDDEN_RIGHT;
  }
  EXPECT_TRUE(left_mark);   // typed past the view: text hidden on the left
  EXPECT_TRUE(right_mark);  // back at the start: hidden on the right
}
}  // namespace
