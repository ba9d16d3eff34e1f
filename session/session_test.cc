#include "session/session.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fake_program.h"

namespace {
// One program over fakes of its own, its layout built.
struct Program : FakeProgram {
  Program() {
    session->program.window_mode = true;
    session->windows.set_up();
    session->windows.initbar(CMDWIN);
  }
  std::string first_line() const { return session->layout.records[0].lines.line(0); }
};

// Nothing of one program reaches the other: what it receives, types and is
// set to stays its own, and each can be built again from scratch.
TEST(SessionTest, TwoProgramsSideBySideKeepToThemselves) {
  Program a, b;
  a.session->settings.MARGINBELL = 5;
  a.session->echo_on = true;
  a.session->pump.pump_received_text("CQ de N0CALL\r");
  b.session->pump.pump_received_text("QRZ?\r");
  EXPECT_EQ(a.first_line(), "CQ de N0CALL");
  EXPECT_EQ(b.first_line(), "QRZ?");
  EXPECT_NE(a.screen.row_text(0).find("CQ de N0CALL"), std::string::npos);
  EXPECT_EQ(b.screen.row_text(0).find("CQ de N0CALL"), std::string::npos);
  EXPECT_EQ(b.session->settings.MARGINBELL, Settings{}.MARGINBELL);
  EXPECT_FALSE(b.session->echo_on);

  Program fresh;
  EXPECT_EQ(fresh.first_line(), "");
  EXPECT_EQ(fresh.session->receive_state.column, 0);
}
}  // namespace
