/*
 * Calls show_port_events directly and compares the console's text in full. The output is cleared
 * between steps, so that a notice told twice would show up.
 */
#include "session/port_notices.h"

#include "tests/support/program_test.h"

namespace {
struct PortNoticesTest : PortTest {
  void SetUp() override {
    PortTest::SetUp();
    program.window_mode = false;  // the notices are printed: their lines are plain to read
  }
};

TEST_F(PortNoticesTest, LostUnsentAndBackAreEachToldOnce) {
  device->lose("Input/output error");
  // The loss is noticed in the driver's own time, so the check is repeated until a notice comes;
  // the call that prints it also ends the wait.
  ASSERT_TRUE(eventually([&] {
    port_notices.show_port_events();
    return !console.output.empty();
  }));
  EXPECT_EQ(console.output, "COM1 (/dev/ttyS0) is gone:\nInput/output error\nIt will be reopened when it comes back.\n");
  EXPECT_FALSE(comm.port_is_open());

  console.output.clear();
  // The port is still lost, which selects the wording that names it.
  comm.send_line("x");
  port_notices.show_port_events();
  EXPECT_EQ(console.output, "COM1 (/dev/ttyS0) is gone:\nnothing was sent to the TNC.\n");

  console.output.clear();
  port_notices.show_port_events();  // within the second: no retry yet, nothing new to tell
  EXPECT_EQ(console.output, "");
  // A second on the test's clock lets the next check reopen the port.
  clock.advance(1000);
  port_notices.show_port_events();
  EXPECT_EQ(console.output, "COM1 (/dev/ttyS0) is back.\n");
  EXPECT_TRUE(comm.port_is_open());
  console.output.clear();
  port_notices.show_port_events();
  EXPECT_EQ(console.output, "");
}
using NoPortNoticesTest = ProgramTest;

TEST_F(NoPortNoticesTest, TextThatMetNoPortIsToldOnce) {
  program.window_mode = false;
  // No port was lost here, so the notice names none.
  comm.send_line("lost");
  port_notices.show_port_events();
  EXPECT_EQ(console.output, "No serial port is open:\nnothing was sent to the TNC.\n");
  console.output.clear();
  port_notices.show_port_events();
  EXPECT_EQ(console.output, "");
}
}  // namespace
