// The demo as a newcomer meets it: scripts/demo runs Pelmor against the
// simulator, and the session opens with the hints to try.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/pelmor_session.h"
#include "tests/piped_program.h"

namespace {

TEST(Demo, OpensWithTheSimulatorsHints) {
  const std::string build = std::filesystem::path(PELMOR_BINARY).parent_path().string();
  TerminalUnderTest t({"/bin/sh", std::string(PELMOR_SOURCE_DIR) + "/scripts/demo", build},
                      {.env = sanitizer_env()});
  // The hint, broken at blanks to the 80 columns, stays until a key.
  ASSERT_TRUE(t.wait_for_text("Press any key to start Pelmor.", 10000)) << t.screen_dump();
  EXPECT_TRUE(t.wait_for_text("(then type to the station), Ctrl-C,")) << t.screen_dump();
  EXPECT_TRUE(t.wait_for_text("disconnect.")) << "a word cut at the row's end\n" << t.screen_dump();
  EXPECT_TRUE(t.wait_for_text("F1 shows the keys, ALT-X ends.")) << t.screen_dump();
  t.wait_quiet(1500);
  EXPECT_TRUE(t.wait_for_text("Try: mycall, monitor on")) << "the hint went before a key\n" << t.screen_dump();
  EXPECT_EQ(t.raw_output().find("Press any key to begin"), std::string::npos);
  t.send(keys::f(5));  // a key of several bytes: none of it reaches Pelmor
  // The title screen next, not the version advisory: that is for a real first start.
  ASSERT_TRUE(t.wait_for_text("Press any key to begin.....", 10000)) << t.screen_dump();
  EXPECT_EQ(t.raw_output().find("Greetings!"), std::string::npos);
  t.wait_quiet(300);
  EXPECT_TRUE(t.wait_for_text("Press any key to begin.....")) << "the key went on to Pelmor\n" << t.screen_dump();
  t.send(" ");
  ASSERT_TRUE(t.wait_for_text("Hello from the TNC simulator. Commands to try:", 5000)) << t.screen_dump();
  for (const char* hint : {"monitor on", "connect W1AW", "Ctrl-C then Enter", "disconnect",
                           "In Pelmor, F1 shows the keys and ALT-X ends."})
    EXPECT_TRUE(t.wait_for_text(hint)) << hint << "\n" << t.screen_dump();
  t.send("mycall\r");
  EXPECT_TRUE(t.wait_for_text("MYCALL  N0CALL", 5000)) << t.screen_dump();
  // Our own connect rings no bell, so no notice takes the next key.
  t.send("connect W1AW\r");
  ASSERT_TRUE(t.wait_for_text("*** CONNECTED to W1AW", 10000)) << t.screen_dump();
  t.send("hello\r");
  ASSERT_TRUE(t.wait_for_text("Roger, you said: hello", 10000)) << t.screen_dump();
  EXPECT_FALSE(t.wait_for_text("INCOMING CONNECT", 0)) << t.screen_dump();
  // Once it is over, the station of the script calls in, and that rings.
  t.send("bye\r");
  ASSERT_TRUE(t.wait_for_text("*** DISCONNECTED", 10000)) << t.screen_dump();
  ASSERT_TRUE(t.wait_until([&] { return t.row_text(8).find("INCOMING CONNECT") != std::string::npos; }, 10000))
      << t.screen_dump();
  EXPECT_NE(t.row_text(9).find("K1ABC"), std::string::npos) << t.screen_dump();
  t.send(" ");
  ASSERT_TRUE(t.wait_for_text("Hello, K1ABC here", 10000)) << t.screen_dump();
  t.send(keys::alt('x'));
  ASSERT_TRUE(t.wait_for_text("Do you REALLY want to do exit now? [Y/n]")) << t.screen_dump();
  t.send(keys::ENTER);
  EXPECT_EQ(t.wait_exit(10000), 0) << t.screen_dump();
}

TEST(Demo, KissShowsOurOwnTncOverTheSimulatedKissTnc) {
  const std::string build = std::filesystem::path(PELMOR_BINARY).parent_path().string();
  std::vector<std::string> env = sanitizer_env();
  env.push_back("KISS=1");
  TerminalUnderTest t({"/bin/sh", std::string(PELMOR_SOURCE_DIR) + "/scripts/demo", build}, {.env = env});
  ASSERT_TRUE(t.wait_for_text("Press any key to start Pelmor.", 10000)) << t.screen_dump();
  t.send(" ");
  ASSERT_TRUE(t.wait_for_text("Press any key to begin.....", 10000)) << t.screen_dump();
  t.send(" ");
  // The start-up file asked for the command table.
  ASSERT_TRUE(t.wait_for_text("MHeard", 10000)) << t.screen_dump();
  // Where our own TNC runs, the port window and ALT-I say so.
  EXPECT_EQ(t.row_text(20).substr(0, 23), "F1=HELP COM1 KISS 9600 ") << t.screen_dump();
  t.send(keys::alt('i'));
  EXPECT_TRUE(t.wait_for_text("The TNC speaks KISS: Pelmor's own TNC runs over it (TNC KISS).")) << t.screen_dump();
  t.send(" ");
  ASSERT_TRUE(t.wait_until([&] { return t.row_text(20).starts_with("F1=HELP COM1 KISS 9600 "); })) << t.screen_dump();
  t.send("connect W1AW\r");
  ASSERT_TRUE(t.wait_for_text("*** CONNECTED to W1AW", 20000)) << t.screen_dump();
  t.send("bye\r");
  ASSERT_TRUE(t.wait_for_text("*** DISCONNECTED", 20000)) << t.screen_dump();
  t.send(keys::alt('x'));
  ASSERT_TRUE(t.wait_for_text("Do you REALLY want to do exit now? [Y/n]")) << t.screen_dump();
  t.send(keys::ENTER);
  EXPECT_EQ(t.wait_exit(10000), 0) << t.screen_dump();
}

// The pair's programs, run by hand, say how to use them.
TEST(Demo, TheAirToolsSayHowToUseThem) {
  const std::string build = std::filesystem::path(PELMOR_BINARY).parent_path().string();
  const struct {
    std::string program;
    const char* usage;
  } tools[] = {
      {build + "/direwolf_air", "usage: direwolf_air [--greeting TEXT] [--seconds N]"},
      {AUDIO_PACER_BINARY, "usage: audio_pacer UDP_PORT [SAMPLE_RATE]"},
      {AGW_ECHO_BINARY, "usage: agw_echo [--greeting TEXT] AGW_PORT CALL [CONNECT_SECONDS]"},
  };
  for (const auto& tool : tools) {
    Process help({tool.program, "--help"});
    EXPECT_EQ(help.read_line(5000), tool.usage);
    EXPECT_EQ(help.wait_exit(5000), 0) << tool.program;
    Process wrong({tool.program, "--bogus"});
    EXPECT_EQ(wrong.wait_exit(5000), 2) << tool.program << " took a wrong option";
  }
}

// Two direwolf modems on the air, no radio: the far station greets and echoes,
// and nothing the demo started outlives Pelmor.
TEST(Demo, AirCallsTheStationBehindTheSecondDirewolfAndEndsEverything) {
  constexpr int AIR_MS = 60000;  // a frame takes about half a second on the air
  const std::string build = std::filesystem::path(PELMOR_BINARY).parent_path().string();
  std::vector<std::string> env = sanitizer_env();
  env.push_back("AIR=1");
  TerminalUnderTest t({"/bin/sh", std::string(PELMOR_SOURCE_DIR) + "/scripts/demo", build}, {.env = env});
  ASSERT_TRUE(t.wait_for_text("Press any key to start Pelmor.", AIR_MS)) << t.screen_dump();
  EXPECT_TRUE(t.wait_for_text("Try: connect N0BBB")) << t.screen_dump();
  std::ifstream pair_out(build + "/demo-air/pair.out");
  std::string word;
  std::vector<pid_t> groups;
  for (bool after = false; pair_out >> word;) {
    if (word.starts_with("groups=")) {
      after = true;
      word.erase(0, 7);
    }
    if (after) groups.push_back(std::stoi(word));
  }
  ASSERT_EQ(groups.size(), 3u) << "two modems and the station";
  t.send(" ");
  ASSERT_TRUE(t.wait_for_text("Press any key to begin.....", 10000)) << t.screen_dump();
  t.send(" ");
  ASSERT_TRUE(t.wait_for_text("MHeard", 10000)) << t.screen_dump();
  EXPECT_EQ(t.row_text(20).substr(0, 22), "F1=HELP COM1 KISS TCP ") << t.screen_dump();
  t.send("connect N0BBB\r");
  ASSERT_TRUE(t.wait_for_text("*** CONNECTED to N0BBB", AIR_MS)) << t.screen_dump();
  ASSERT_TRUE(t.wait_for_text("Hello from N0BBB", AIR_MS)) << t.screen_dump();
  t.send("over the air\r");
  auto echoed = [&] {
    int seen = 0;
    for (int r = 0; r < 20; ++r) seen += t.row_text(r).find("over the air") != std::string::npos;
    return seen >= 2;  // our echo, then the station's
  };
  ASSERT_TRUE(t.wait_until(echoed, AIR_MS)) << t.screen_dump();
  t.send(keys::alt('x'));
  ASSERT_TRUE(t.wait_for_text("Do you REALLY want to do exit now? [Y/n]")) << t.screen_dump();
  t.send(keys::ENTER);
  EXPECT_EQ(t.wait_exit(30000), 0) << t.screen_dump();
  for (pid_t group : groups) EXPECT_TRUE(wait_group_gone(group, 5000)) << "process group " << group << " lives on";
}

}  // namespace
