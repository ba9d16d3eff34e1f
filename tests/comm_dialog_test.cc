// ALT-P end to end: the dialog, an invalid port, a device that cannot be opened
// with the old port working after, a new speed on the same port.
#include <gtest/gtest.h>

#include <string>

#include "tests/pelmor_session.h"

namespace {
constexpr int STATUS_ROW = 20;

struct CommParms : ::testing::Test {
  PelmorSession s;
  TerminalUnderTest& t() { return s.t(); }
  void open_dialog() {
    t().send(keys::alt('p'));
    ASSERT_TRUE(t().wait_for_text("< Pelmor Comm Parms >")) << t().screen_dump();
    ASSERT_TRUE(t().wait_for_text("Press PgDn when you're done, or ESC to abort")) << t().screen_dump();
  }
  // The old port still carries a typed line both ways.
  void expect_port_works() {
    t().send("still there\r");
    EXPECT_TRUE(s.tnc.wait_for_bytes("still there\r", 5000)) << s.tnc.received();
    s.tnc.send("reply\r\n");
    EXPECT_TRUE(t().wait_for_text("reply")) << t().screen_dump();
  }
};

TEST_F(CommParms, AnInvalidPortKeepsTheOldOneAndAppliesTheSpeed) {
  ASSERT_TRUE(s.start_session());
  open_dialog();
  EXPECT_TRUE(t().wait_for_row(4, " Port [1-4]:1    Port Speed:9600__")) << t().screen_dump();
  EXPECT_TRUE(t().wait_for_text("through full-duplex hardware flow control only."));
  t().send("5");
  t().send(keys::ENTER);
  t().send("\x19" "19200");  // Ctrl-Y empties the field first
  t().press(Key::PageDown);
  ASSERT_TRUE(t().wait_for_text("New comm port is NOT VALID!")) << t().screen_dump();
  EXPECT_TRUE(t().wait_for_text("Substituting previous value(s)"));
  EXPECT_EQ(t().raw_output().find("New port speed is NOT VALID!"), std::string::npos);
  t().send(" ");
  ASSERT_TRUE(t().wait_for_row(STATUS_ROW, "F1=HELP COM1 19200")) << t().screen_dump();
  EXPECT_FALSE(t().wait_for_text("Pelmor Comm Parms", 100));
  expect_port_works();
}

TEST_F(CommParms, ADeviceThatCannotBeOpenedLeavesTheOldPortWorking) {
  ASSERT_TRUE(s.start_session({.config = "COM2DEVICE " + s.dir.file("no-such-tty") + "\n"}));
  open_dialog();
  t().send("2");
  t().press(Key::PageDown);
  ASSERT_TRUE(t().wait_for_text("Error opening new comm port!")) << t().screen_dump();
  EXPECT_TRUE(t().wait_for_text("Cannot access device"));
  EXPECT_TRUE(t().wait_for_text("no-such-tty: No such file or directory")) << t().screen_dump();
  EXPECT_TRUE(t().wait_for_text("Returning to old comm port settings...."));
  t().send(" ");
  ASSERT_TRUE(t().wait_for_row(STATUS_ROW, "F1=HELP COM1 9600 8N1")) << t().screen_dump();
  EXPECT_TRUE(s.tnc.wait_for_peer());
  expect_port_works();
}

TEST_F(CommParms, ANewSpeedOnTheSamePort) {
  ASSERT_TRUE(s.start_session());
  open_dialog();
  t().press(Key::Down);
  t().send("\x19" "14400");
  t().send(keys::ENTER);
  ASSERT_TRUE(t().wait_for_row(STATUS_ROW, "F1=HELP COM1 14400")) << t().screen_dump();
  expect_port_works();
}

TEST_F(CommParms, EscChangesNothing) {
  ASSERT_TRUE(s.start_session());
  open_dialog();
  t().send("3");
  t().send(keys::ESC);
  ASSERT_TRUE(t().wait_until([&] { return t().row_text(4).find("Port [1-4]") == std::string::npos; })) << t().screen_dump();
  EXPECT_TRUE(t().wait_for_row(STATUS_ROW, "F1=HELP COM1 9600 8N1"));
  expect_port_works();
}
}  // namespace
