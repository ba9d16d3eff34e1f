// The background programs of the direwolf pair and its clients: their pipes,
// their exit codes, and that stopping one ends its whole process group.
#include "tests/piped_program.h"

#include <gtest/gtest.h>

namespace {

TEST(PipedProgram, LinesInAndOutThenItsExitCode) {
  PipedProgram cat({"sh", "-c", "cat; echo done >&2; exit 3"});
  std::string why;
  ASSERT_TRUE(cat.started(&why)) << why;
  ASSERT_TRUE(cat.send("one\n"));
  ASSERT_TRUE(cat.wait_for_output("one\n", 10000)) << cat.output();
  ASSERT_TRUE(cat.send("two\n"));
  ASSERT_TRUE(cat.wait_for_output("one\ntwo\n", 10000)) << cat.output();
  EXPECT_EQ(cat.wait_exit(0), PipedProgram::STILL_RUNNING);

  cat.close_input();
  EXPECT_EQ(cat.wait_exit(10000), 3);
  EXPECT_TRUE(cat.wait_for_error("done\n", 10000)) << cat.error();
  EXPECT_EQ(cat.output(), "one\ntwo\n");
  EXPECT_FALSE(cat.send("three\n"));
}

TEST(PipedProgram, StopEndsTheGroupEvenWhatIgnoresTerm) {
  // A child that shrugs off SIGTERM, as a program's helper might.
  PipedProgram group({"sh", "-c", "(trap '' TERM; exec sleep 600) & echo started; wait"});
  std::string why;
  ASSERT_TRUE(group.started(&why)) << why;
  ASSERT_TRUE(group.wait_for_output("started", 10000));
  pid_t pgid = group.pid();
  ASSERT_TRUE(process_group_runs(pgid));

  group.stop();
  EXPECT_FALSE(process_group_runs(pgid));
}

TEST(PipedProgram, AMissingProgramEndsWith127) {
  PipedProgram missing({"/nonexistent/program"});
  EXPECT_EQ(missing.wait_exit(10000), 127);
  EXPECT_TRUE(missing.wait_for_error("cannot run /nonexistent/program", 10000)) << missing.error();
}

}  // namespace
