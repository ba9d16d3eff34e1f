#include "session/state.h"

#include "session/test_fixture.h"
#include "session/typing.h"

namespace {
using StateTest = PortTest;

TEST_F(StateTest, OneCallPutsEveryRecordBackAtItsStart) {
  settings.COMMPORT = 3;
  program.trace = program.autobaud = true;
  receive_state.column = 7;
  typing.length = 5;
  main_loop_state.last_flush_ms = 99;
  echo_on = true;
  ASSERT_TRUE(port_is_open());
  ASSERT_NE(layout.local_window, NO_WINDOW);

  reset_program_state();
  EXPECT_FALSE(port_is_open());
  EXPECT_EQ(port.index, -1);
  EXPECT_EQ(layout.local_window, NO_WINDOW);
  EXPECT_EQ(layout.records[0].store_ready, 0);
  EXPECT_EQ(settings.COMMPORT, 1);
  EXPECT_FALSE(program.trace || program.autobaud || program.window_mode);
  EXPECT_EQ(platform.screen, nullptr);
  EXPECT_EQ(platform.clock, nullptr);
  EXPECT_EQ(receive_state.column, 0);
  EXPECT_EQ(typing.length, 0);
  EXPECT_EQ(main_loop_state.last_flush_ms, 0);
  EXPECT_FALSE(echo_on);
  platform.clock = &clock;
  platform.keyboard = &keyboard;
  run_idle();
}
}  // namespace
