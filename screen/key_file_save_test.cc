#include "screen/key_file_save.h"

#include <fstream>
#include <sstream>

#include "config/fkey_table.h"
#include "platform/temp_dir.h"
#include "tests/support/program_test.h"

namespace {
struct KeyFileSaveTest : ProgramTest {
  TempDir dir;
  std::string path(const char* name) { return dir.path() + "/" + name; }
  std::string read(const char* name) {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void SetUp() override {
    ProgramTest::SetUp();
    fkey_table = FkeyTable{};
    fkeys.set_fkey_definition(KeyModifier::PLAIN, 2, "two");
  }
  void TearDown() override {
    fkey_table = FkeyTable{};
    ProgramTest::TearDown();
  }
};

TEST_F(KeyFileSaveTest, TheQuestionShowsTheNameAndOnlyYReplacesTheFile) {
  std::string reason;
  ASSERT_TRUE(dir.write("k.key", "old", reason));
  std::string seen;
  clock.on_wait = [&](int64_t) {
    if (seen.empty()) {
      for (int r = 7; r <= 11; ++r) seen += row(r) + "\n";
      keyboard.type('n');
    }
  };
  EXPECT_EQ(key_file_save.save_function_keys(path("k.key")), 1);
  EXPECT_EQ(read("k.key"), "old");
  EXPECT_NE(seen.find("WARNING!!!"), std::string::npos) << seen;
  EXPECT_NE(seen.find("File " + path("k.key") + " exists!"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Overwrite existing file? [y/N]"), std::string::npos) << seen;
  EXPECT_EQ(fake_screen.open_windows(), 0);

  keyboard.type('Y');
  EXPECT_EQ(key_file_save.save_function_keys(path("k.key")), 0);
  EXPECT_EQ(read("k.key"), "KEY F2\r\ntwo\r\n");
}

TEST_F(KeyFileSaveTest, AFailedSaveIsShownWithTheNameAndTheReason) {
  std::string seen;
  clock.on_wait = [&](int64_t) {
    if (seen.empty())
      for (int r = 0; r < 25; ++r) seen += row(r) + "\n";
  };
  EXPECT_EQ(key_file_save.save_function_keys(path("no/dir.key")), 1);
  EXPECT_NE(seen.find("Cannot save the function keys to " + path("no/dir.key") + ":"), std::string::npos) << seen;
  EXPECT_NE(seen.find("No such file or directory"), std::string::npos) << seen;
}
}  // namespace
