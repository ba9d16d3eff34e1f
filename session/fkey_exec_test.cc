#include "session/fkey_exec.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "kit/keys.h"
#include "logging/window_log.h"
#include "platform/temp_dir.h"
#include "session/main_loop.h"
#include "tests/support/program_test.h"

namespace {
using M = KeyModifier;

TEST(FkeySendText, DefinitionBecomesTheLineSent) {
  struct Case {
    const char* definition;
    const char* sent;
  } cases[] = {
      {"connect W1AW\n", "connect W1AW"},
      {"connect W1AW", "connect W1AW"},
      {"mycall W1AW]monitor on\n", "mycall W1AW\rmonitor on"},
      {"disconnect]\n", "disconnect"},
      {"]", ""},
      {"\n", ""},
      {"]]", "\r"},
      {"a]]b]", "a\r\rb"},
      {"a\rb\n", "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(fkey_send_text(c.definition), c.sent) << c.definition;
}

TEST(SplitAt, HeadAndTail) {
  struct Case {
    const char* text;
    int position;
    int result;
    const char* head;
    const char* tail;
  } cases[] = {
      {"", 3, 0, "", ""},          {"ab", 3, 0, "ab", ""},
      {"abc", 3, 1, "abc", ""},    {"@EXEC  dir /w", 6, 1, "@EXEC ", " dir /w"},
  };
  for (const Case& c : cases) {
    std::string head = "x", tail = "y";
    EXPECT_EQ(split_at(head, c.text, tail, c.position), c.result) << c.text;
    EXPECT_EQ(head, c.head) << c.text;
    EXPECT_EQ(tail, c.tail) << c.text;
  }
}

// Writes down which action ran, with what.
struct Recorded : FkeyActions {
  std::vector<std::string> calls;
  void brag(std::string_view n) override { calls.push_back("brag:" + std::string(n)); }
  void macro(std::string_view n) override { calls.push_back("macro:" + std::string(n)); }
  void run(std::string_view c) override { calls.push_back("run:" + std::string(c)); }
  void daytime() override { calls.push_back("daytime"); }
};

TEST(FkeyAction, FirstWordInFullPicksTheAction) {
  struct Case {
    const char* definition;
    int result;
    const char* call;  // "" for none
  } cases[] = {
      {"@BRAG\n", 1, "brag:"},
      {"@brag brag.txt extra\n", 1, "brag:brag.txt"},
      {"@MACRO\n", 1, "macro:"},
      {"@Macro init.mac\n", 1, "macro:init.mac"},
      {"@EXEC\n", 1, "run:"},
      {"@EXEC   \n", 1, "run:"},
      {"@EXEC ls -l > out\n", 1, "run:ls -l > out"},
      {"@EXEC  ls\n", 1, "run: ls"},
      {"@exec\tls", 1, "run:ls"},
      {"@SHELL\n", 1, "run:"},
      {"@SHELL ignored words\n", 1, "run:"},
      {"@DAYTIME\n", 1, "daytime"},
      {"@daytime now\n", 1, "daytime"},
      {"@DAYTIMER\n", 0, ""},
      {"@BRAGGING rights\n", 0, ""},
      {"@ BRAG\n", 0, ""},
      {"@\n", 0, ""},
  };
  for (const Case& c : cases) {
    Recorded recorded;
    EXPECT_EQ(do_fkey_action(c.definition, recorded), c.result) << c.definition;
    std::vector<std::string> want;
    if (*c.call) want.push_back(c.call);
    EXPECT_EQ(recorded.calls, want) << c.definition;
  }
}

struct FkeyExecTest : PortTest {
  void SetUp() override {
    PortTest::SetUp();
    fkey_table = FkeyTable{};
  }
  void TearDown() override {
    fkey_table = FkeyTable{};
    PortTest::TearDown();
  }
  int beeps() const {
    int n = 0;
    for (auto& s : speaker.segments) n += s.hz == 500 && s.ms == 200;
    return n;
  }
  void press(int key) {
    keyboard.type(key);
    for (int i = 0; i < 10000 && main_loop.iowatch_pass(); ++i) {
    }
  }
};

TEST_F(FkeyExecTest, EveryDefinableKeyOfTheFourSetsSendsItsDefinition) {
  std::string want;
  struct Set {
    M modifier;
    int (*code)(int);
    const char* name;
  } sets[] = {{M::PLAIN, keys::F, "F"}, {M::ALT, keys::ALT_F, "A"}, {M::CTRL, keys::CTRL_F, "C"},
              {M::SHIFT, keys::SHIFT_F, "S"}};
  for (const Set& s : sets)
    for (int n = 1; n <= 10; ++n) {
      std::string text = std::string(s.name) + std::to_string(n);
      fkeys.set_fkey_definition(s.modifier, n, text + "\n");
      if (s.modifier == M::PLAIN && n == 1) continue;  // help
      press(s.code(n));
      want += text + "\r";
    }
  EXPECT_EQ(sent_after(want.size()), want);
  EXPECT_EQ(beeps(), 0);
}

TEST_F(FkeyExecTest, AnUndefinedKeyBeepsAndSaysSoInTheEchoColoursWithEchoOff) {
  TempDir dir;
  ASSERT_TRUE(window_logs.record(0).log_file.open(dir.path() + "/session.log"));
  window_logs.record(0).flags |= LOGGING_FLAG;
  press(keys::SHIFT_F(3));
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(row(0).substr(0, 23), "SHIFT F3 NOT DEFINED!  ");
  EXPECT_EQ(fake_screen.attr_at(0, 0), make_attr(settings.ECHOFG, settings.ECHOBG));
  EXPECT_FALSE(echo_on);
  ASSERT_TRUE(window_logs.record(0).log_file.flush());
  std::ifstream log(dir.path() + "/session.log", std::ios::binary);
  std::stringstream logged;
  logged << log.rdbuf();
  EXPECT_NE(logged.str().find("SHIFT F3 NOT DEFINED!"), std::string::npos) << logged.str();
  press(keys::ALT_F(10));
  press(keys::CTRL_F(1));
  press(keys::F(9));
  EXPECT_EQ(row(1).substr(0, 20), "ALT F10 NOT DEFINED!");
  EXPECT_EQ(row(2).substr(0, 20), "CTRL F1 NOT DEFINED!");
  EXPECT_EQ(row(3).substr(0, 16), "F9 NOT DEFINED! ");
  // Nothing went to the TNC: the next key's bytes are the first.
  fkeys.set_fkey_definition(M::PLAIN, 2, "marker");
  press(keys::F(2));
  EXPECT_EQ(sent_after(7), "marker\r");
}

TEST_F(FkeyExecTest, ActionsRunForReal) {
  TempDir dir;
  std::string reason;
  ASSERT_TRUE(dir.write("m.mac", "# comment\nmonitor on\n", reason));
  ASSERT_TRUE(dir.write("b.txt", "# brag as written\n", reason));
  clock.set_time_of_day({1994, 3, 5, 7, 8, 9});
  fkeys.set_fkey_definition(M::ALT, 1, "@daytime\n");
  fkeys.set_fkey_definition(M::ALT, 2, "@MACRO " + dir.path() + "/m.mac\n");
  fkeys.set_fkey_definition(M::ALT, 3, "@Brag " + dir.path() + "/b.txt\n");
  press(keys::ALT_F(1));
  press(keys::ALT_F(2));
  press(keys::ALT_F(3));
  EXPECT_EQ(sent_after(47), "dayt 940305070809\rmonitor on\r# brag as written\r");

  const char* shell = getenv("SHELL");
  std::string saved = shell ? shell : "";
  setenv("SHELL", "/bin/sh", 1);
  fkeys.set_fkey_definition(M::CTRL, 4, "@EXEC echo ran > " + dir.path() + "/ran\n");
  keyboard.type(keys::CTRL_F(4));
  keyboard.type(' ');  // the key that ends the wait after the command's output
  for (int i = 0; i < 10000 && main_loop.iowatch_pass(); ++i) {
  }
  EXPECT_EQ(keyboard.pending(), 0u);
  if (shell) setenv("SHELL", saved.c_str(), 1); else unsetenv("SHELL");
  std::ifstream in(dir.path() + "/ran");
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "ran\n");
  EXPECT_EQ(fake_screen.redraws, 1);
}
}  // namespace
