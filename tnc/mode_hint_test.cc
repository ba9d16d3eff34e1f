#include "tnc/mode_hint.h"

#include <gtest/gtest.h>

#include <string>

#include "tnc/ax25_frame.h"
#include "tnc/kiss.h"

namespace tnc {
namespace {

// A UI frame from N0AAA to CQ, wrapped for the TNC.
std::string heard_frame(std::string_view text = "hello") {
  Ax25Frame f;
  std::string reason;
  ax25_parse_address("CQ", &f.destination, &reason);
  ax25_parse_address("N0AAA", &f.source, &reason);
  f.type = Ax25Type::UI;
  f.pid = 0xF0;
  f.info = std::string(text);
  f.set_command(true);
  return kiss_data_frame(0, ax25_encode(f));
}

TEST(ModeHint, EachHintFitsANoticeRow) {
  EXPECT_LE(KISS_TNC_HINT.size(), 74u);
  EXPECT_LE(COMMAND_TNC_HINT.size(), 74u);
}

TEST(ModeHint, TwoKissFramesWithinSecondsOnACommandModePort) {
  const struct {
    const char* name;
    int64_t gap_ms;
    bool said;
  } cases[] = {
      {"a second apart", 1000, true},
      {"at the window's edge", ModeHint::FRAME_PAIR_MS, true},
      {"too far apart", ModeHint::FRAME_PAIR_MS + 1, false},
  };
  for (const auto& c : cases) {
    ModeHint hint;
    hint.received(heard_frame(), 100);
    EXPECT_EQ(hint.take_hint(false, 100), "") << c.name << ": one frame may be noise";
    hint.received(heard_frame(), 100 + c.gap_ms);
    EXPECT_EQ(hint.take_hint(false, 100 + c.gap_ms), c.said ? KISS_TNC_HINT : "") << c.name;
    EXPECT_EQ(hint.take_hint(false, 200 + c.gap_ms), "") << c.name << ": said once";
  }
}

TEST(ModeHint, OnlyFramesWithAnAddressFieldCount) {
  ModeHint hint;
  // FEND ... FEND with no AX.25 address inside, and a parameter frame.
  const std::string not_frames[] = {std::string("\xC0\x00hello\xC0", 8), kiss_parameter_frame(0, KissCommand::TxDelay, 30),
                                    std::string("\xC0\x00", 2) + std::string(14, 'A') + "\xC0"};
  for (int round = 0; round < 2; ++round)
    for (const std::string& bytes : not_frames) hint.received(bytes, 1000 + round);
  EXPECT_EQ(hint.take_hint(false, 2000), "");
  // Split anywhere, frames still count.
  const std::string two = heard_frame() + heard_frame("again");
  for (char c : two) hint.received(std::string_view(&c, 1), 3000);
  EXPECT_EQ(hint.take_hint(false, 3000), KISS_TNC_HINT);
}

TEST(ModeHint, FramesOnAKissPortAreNoNews) {
  ModeHint hint;
  hint.received(heard_frame() + heard_frame(), 0);
  EXPECT_EQ(hint.take_hint(true, 0), "");
  EXPECT_EQ(hint.due_ms(false), -1);
}

TEST(ModeHint, TextAndNoFrameTenSecondsAfterEnterOnAKissPort) {
  ModeHint hint;
  hint.received("cmd:", 0);
  hint.entered(1000);
  // Our frame echoed, and the answer to it.
  hint.received(std::string("\xC0\x00garbled\xC0\r\n?EH\r\ncmd:", 21), 1200);
  EXPECT_EQ(hint.due_ms(true), 1000 + ModeHint::QUIET_AFTER_ENTER_MS);
  hint.entered(5000);  // a second Enter does not push the deadline on
  EXPECT_EQ(hint.take_hint(true, 1000 + ModeHint::QUIET_AFTER_ENTER_MS - 1), "");
  EXPECT_EQ(hint.take_hint(true, 1000 + ModeHint::QUIET_AFTER_ENTER_MS), COMMAND_TNC_HINT);
  EXPECT_EQ(hint.take_hint(true, 30000), "") << "said once";
  EXPECT_EQ(hint.due_ms(true), -1);
  EXPECT_EQ(hint.take_hint(false, 30000), "") << "nor the other hint";
}

TEST(ModeHint, NoHintForAQuietKissPortOrOneThatSentAFrame) {
  ModeHint quiet;
  quiet.entered(0);
  EXPECT_EQ(quiet.take_hint(true, ModeHint::QUIET_AFTER_ENTER_MS), "") << "no text: nothing to go by";
  EXPECT_EQ(quiet.due_ms(true), -1) << "the next Enter waits again";
  quiet.received("AEA PK-232M\r\n", 20000);
  quiet.entered(21000);
  EXPECT_EQ(quiet.take_hint(true, 21000 + ModeHint::QUIET_AFTER_ENTER_MS), COMMAND_TNC_HINT);

  ModeHint heard;
  heard.received("text before the modem was in KISS\r\n", 0);
  heard.entered(100);
  heard.received(heard_frame(), 5000);
  EXPECT_EQ(heard.take_hint(true, 100 + ModeHint::QUIET_AFTER_ENTER_MS), "");

  ModeHint command;
  command.received("cmd:\r\n", 0);
  command.entered(0);
  EXPECT_EQ(command.take_hint(false, ModeHint::QUIET_AFTER_ENTER_MS), "") << "text is what a command TNC sends";
}

}  // namespace
}  // namespace tnc
