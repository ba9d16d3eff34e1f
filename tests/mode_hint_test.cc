// The TNC speaks the other mode than the one set: Pelmor says so, once.
#include <gtest/gtest.h>

#include <string>

#include "tests/pelmor_session.h"
#include "tnc/ax25_frame.h"
#include "tnc/kiss.h"

namespace {

constexpr std::string_view KISS_HINT = "This looks like a KISS TNC: use --kiss, or TNC KISS in pelmor.cfg.";
constexpr std::string_view COMMAND_HINT = "This looks like a command-mode TNC: drop --kiss, or set TNC COMMAND.";

std::string heard_frame(std::string_view text) {
  tnc::Ax25Frame f;
  std::string reason;
  tnc::ax25_parse_address("CQ", &f.destination, &reason);
  tnc::ax25_parse_address("N0AAA", &f.source, &reason);
  f.type = tnc::Ax25Type::UI;
  f.pid = 0xF0;
  f.info = std::string(text);
  f.set_command(true);
  return tnc::kiss_data_frame(0, tnc::ax25_encode(f));
}

TEST(WrongTncMode, KissFramesOnACommandModePortSayUseKiss) {
  PelmorSession s;
  ASSERT_TRUE(s.start_session());
  s.tnc.send(heard_frame("first"));
  s.tnc.send("cmd:");  // a marker: after it, one frame has shown no hint
  ASSERT_TRUE(s.t().wait_for_text("cmd:")) << s.t().screen_dump();
  EXPECT_FALSE(s.t().wait_for_text(KISS_HINT, 300)) << "one frame may be noise\n" << s.t().screen_dump();
  s.tnc.send(heard_frame("second"));
  ASSERT_TRUE(s.t().wait_for_text(KISS_HINT, 5000)) << s.t().screen_dump();
  ASSERT_TRUE(s.t().wait_until([&] { return !s.t().wait_for_text(KISS_HINT, 0); }, 15000)) << "the notice stays";
  s.tnc.send(heard_frame("third") + heard_frame("fourth") + "cmd:");
  s.t().send("after\r");
  ASSERT_TRUE(s.tnc.wait_for_bytes("after\r")) << s.tnc.received();
  EXPECT_FALSE(s.t().wait_for_text(KISS_HINT, 1000)) << "said once\n" << s.t().screen_dump();
  EXPECT_EQ(s.exit_program(), 0);
}

TEST(WrongTncMode, TextAndNoFrameAfterEnterOnAKissPortSayUseCommandMode) {
  PelmorSession s;
  ASSERT_TRUE(s.start_session({.config = "FLOW NONE\n", .args = {"--kiss"}})) << s.t().screen_dump();
  s.tnc.send("\r\nKantronics KPC-3 Plus\r\ncmd:");
  s.t().send("connect W1AW\r");  // our SABM reaches a TNC that answers with text
  ASSERT_TRUE(s.tnc.wait_for_bytes(std::string(1, '\xC0'), 5000)) << "no frame went out";
  s.tnc.send("?EH\r\ncmd:");
  ASSERT_TRUE(s.t().wait_for_text(COMMAND_HINT, 20000)) << s.t().screen_dump();
  s.t().send(keys::alt('x'));
  ASSERT_TRUE(s.t().wait_for_text("Do you REALLY want to do exit now? [Y/n]", 10000)) << s.t().screen_dump();
  s.t().send(keys::ENTER);
  EXPECT_EQ(s.t().wait_exit(15000), 0) << s.t().screen_dump();
}

}  // namespace
