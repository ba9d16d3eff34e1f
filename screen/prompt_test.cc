#include "screen/prompt.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kit/entry_field.h"
#include "kit/keys.h"
#include "tests/support/program_test.h"

namespace {
using PromptTest = ProgramTest;

TEST_F(PromptTest, FileNameFieldAtTheCursorInTheEntryColours) {
  settings.ENTRYKEY = 1;
  settings.ENTRYBG = 14;
  settings.ENTRYFG = 7;
  std::string name;
  {
    OwnedWindow p = prompts.open_prompt({14, 7, 68, 11});
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(fake_screen.open_windows(), 1);
    EXPECT_EQ(fake_screen.attr_at(14, 7), DEFAULT_FRAME_ATTR);
    platform.window_kit().put(p.id(), "Name?");
    platform.window_kit().goto_xy(p.id(), 0, 1);
    keyboard.type_text("Brag.TXT");
    clock.on_wait = [&](int64_t) {
      EXPECT_EQ(fake_screen.text_in(p.id(), 1).substr(0, 49), "brag.txt" + std::string(40, '\xB1') + " ");
      EXPECT_EQ(fake_screen.attr_at(15, 9), make_attr(7, 14));
      EXPECT_EQ(fake_screen.attr_at(15, 8), make_attr(1, 14));
      keyboard.type(keys::ENTER);
    };
    EXPECT_EQ(prompts.edit_file_name(p.id(), name), keys::ENTER);
  }
  EXPECT_EQ(name, "brag.txt");
  EXPECT_EQ(fake_screen.open_windows(), 0);
}

// Typed in capitals the name is taken in lower case, unless only the typed
// name is there to be opened.
TEST_F(PromptTest, TheNameAsTypedOnlyWhereOnlyItExists) {
  const std::string dir = ::testing::TempDir() + "/prompt_names_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  for (const char* f : {"Only.TXT", "both.txt", "Both.TXT"}) std::ofstream(dir + "/" + f) << "x";
  const struct {
    std::string lower, typed, used;
  } cases[] = {
      {dir + "/only.txt", dir + "/Only.TXT", dir + "/Only.TXT"},
      {dir + "/both.txt", dir + "/Both.TXT", dir + "/both.txt"},
      {dir + "/new.txt", dir + "/New.TXT", dir + "/new.txt"},
      {dir + "/plain.txt", dir + "/plain.txt", dir + "/plain.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_name_to_use(c.lower, c.typed), c.used) << c.typed;

  // Through the prompt, from the directory: its path may be longer than the field.
  OwnedWindow p = prompts.open_prompt({8, 7, 72, 11});
  std::string name;
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  keyboard.type_text("Only.TXT");
  keyboard.type(keys::ENTER);
  EXPECT_EQ(prompts.edit_file_name(p.id(), name), keys::ENTER);
  EXPECT_EQ(name, "Only.TXT");
  name.clear();
  keyboard.type_text("NEW.txt");
  keyboard.type(keys::ENTER);
  EXPECT_EQ(prompts.edit_file_name(p.id(), name), keys::ENTER);
  EXPECT_EQ(name, "new.txt");
  std::filesystem::current_path(old);
  std::filesystem::remove_all(dir);
}

// A name is never cut, offered or typed: the field shows 48 columns of it
// and marks what lies beyond.
TEST_F(PromptTest, FileNameTakesALongNameInAFieldFortyEightWide) {
  OwnedWindow p = prompts.open_prompt({8, 7, 72, 11});
  platform.window_kit().goto_xy(p.id(), 1, 1);
  const std::string offered = "/very/long/" + std::string(60, 'd') + "/initfile.txt";
  std::string name = offered;
  std::string shown;
  clock.on_wait = [&](int64_t) {
    shown = fake_screen.text_in(p.id(), 1).substr(1, 49);
    keyboard.type(keys::ENTER);
  };
  EXPECT_EQ(prompts.edit_file_name(p.id(), name), keys::ENTER);
  EXPECT_EQ(name, offered);
  EXPECT_EQ(shown, offered.substr(0, 48) + MARK_HIDDEN_RIGHT);

  clock.on_wait = nullptr;
  name.clear();
  keyboard.type_text(std::string(60, 'x').c_str());
  keyboard.type(keys::ENTER);
  EXPECT_EQ(prompts.edit_file_name(p.id(), name), keys::ENTER);
  EXPECT_EQ(name, std::string(60, 'x'));
}

TEST_F(PromptTest, AWindowThatCannotBeMadeIsNotOk) {
  OwnedWindow p = prompts.open_prompt({70, 7, 90, 11});
  EXPECT_FALSE(p.ok());
}
}  // namespace
