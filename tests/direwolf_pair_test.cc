// The direwolf pair carries a connected-mode link end to end: gensiot's own
// AX.25 stack on A's KISS port calls the echo station behind B's stack. One
// scenario on the air only: every frame takes about half a second there.
#include "tests/direwolf_pair.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/piped_program.h"
#include "tests/pty_kit.h"

namespace {

// Frames at 1200 bit/s, retries after lost ones, and a loaded machine.
constexpr int LINK_MS = 60000;

TEST(DirewolfPair, GensiotClientConnectsExchangesLinesAndDisconnects) {
  DirewolfPair pair({.pacer = AUDIO_PACER_BINARY, .echo = AGW_ECHO_BINARY});
  std::string why;
  ASSERT_TRUE(pair.start(&why)) << why;

  // -r: gensiot names the far end on stderr once the link is up.
  PipedProgram client({"gensiot", "-r", pair.gensiot_client()});
  ASSERT_TRUE(client.started(&why)) << why;
  ASSERT_TRUE(client.wait_for_error("Remote Address", LINK_MS)) << client.error() << pair.diagnostics();
  EXPECT_TRUE(pair.wait_for_echo_event("linked with " + std::string(pair.call()), LINK_MS)) << pair.diagnostics();

  std::string expected;
  for (std::string line : {"first line", "second, a little longer line", "third"}) {
    ASSERT_TRUE(client.send(line + "\n"));
    expected += line + "\n";
    ASSERT_TRUE(client.wait_for_output(expected, LINK_MS)) << "got: " << client.output() << pair.diagnostics();
  }
  EXPECT_EQ(client.output(), expected);

  // The end of its input: gensiot disconnects and ends once B has answered.
  client.close_input();
  EXPECT_EQ(client.wait_exit(LINK_MS), 0) << client.error() << pair.diagnostics();
  EXPECT_TRUE(pair.wait_for_echo_event("link with " + std::string(pair.call()) + " ended", LINK_MS))
      << pair.diagnostics();

  // The pacers are direwolf's children, started by ALSA: they must go too.
  std::vector<pid_t> groups = pair.process_groups();
  ASSERT_EQ(groups.size(), 3u);
  for (pid_t group : groups) EXPECT_TRUE(process_group_runs(group)) << "group " << group;
  pair.stop();
  for (pid_t group : groups) EXPECT_FALSE(process_group_runs(group)) << "group " << group;
}

// Without its modem the pair says why at once, rather than at the deadline.
TEST(DirewolfPair, AModemThatCannotRunFailsTheStartWithItsReason) {
  DirewolfPair pair({.pacer = AUDIO_PACER_BINARY, .echo = AGW_ECHO_BINARY, .direwolf = "/nonexistent/direwolf"});
  std::string why;
  int64_t before = mono_ms();
  EXPECT_FALSE(pair.start(&why, LINK_MS));
  EXPECT_LT(mono_ms() - before, LINK_MS / 2);
  EXPECT_NE(why.find("ended while starting"), std::string::npos) << why;
  EXPECT_NE(why.find("cannot run /nonexistent/direwolf"), std::string::npos) << why;
  EXPECT_TRUE(pair.process_groups().empty());
}

}  // namespace
