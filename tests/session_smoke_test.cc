#include <gtest/gtest.h>

#include "tests/pelmor_session.h"

TEST(PelmorSmoke, StartsTalksToTheTncAndEndsWithCodeZero) {
  PelmorSession s;
  ASSERT_TRUE(s.start_session());
  s.tnc.send("cmd:");
  EXPECT_TRUE(s.t().wait_for_row(0, "cmd:"));
  s.t().send("mycall\r");
  EXPECT_TRUE(s.tnc.wait_for_bytes("mycall\r"));
  EXPECT_EQ(s.exit_program(), 0);
  EXPECT_TRUE(s.t().wait_for_text("Thank you for using Pelmor."));
}
