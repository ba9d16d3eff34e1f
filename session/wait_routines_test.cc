#include "session/wait_routines.h"

#include "tests/support/program_test.h"

namespace {
using WaitRoutinesTest = PortTest;

// The start-up switches each routine on when it can be served; before that a
// wait leaves the clock, and the TNC, alone.
TEST_F(WaitRoutinesTest, EachRoutineWaitsForTheStartUpToSwitchItOn) {
  SessionWaitRoutines& waits = wait_routines;
  LentWaitRoutines lent(wait_state, waits);
  clock.set_time_of_day({2026, 1, 1, 10, 0, 0});
  wait_loop.wait_ticks(40);
  EXPECT_EQ(row(20).find("10:00:0"), std::string::npos);
  waits.interrupt();
  waits.clock_running = true;
  wait_loop.wait_ticks(40);
  EXPECT_NE(row(20).find("10:00:04"), std::string::npos) << row(20);
  waits.breaks_to_tnc = true;
  waits.interrupt();
  ASSERT_TRUE(eventually([&] { return device->sent().find('\x03') != std::string::npos; }));
  EXPECT_EQ(device->sent().find('\x03'), device->sent().rfind('\x03'));  // the first break was not sent
}
}  // namespace
