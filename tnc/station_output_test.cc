#include "tnc/station_output.h"

#include <gtest/gtest.h>

namespace tnc {
namespace {

TEST(StationOutput, EachWindowKeepsItsOwnLineStart) {
  StationOutput out;
  out.emit(0, "partial");
  out.line(2, "*** CONNECTED to N0BBB", TextKind::Link);
  out.line(0, "reply");
  out.prompt(2);
  out.line(2, "after the prompt");
  std::vector<WindowText> pieces = out.take();
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[0].window, 0);
  EXPECT_EQ(pieces[0].text, "partial");
  EXPECT_EQ(pieces[1].window, 2);
  EXPECT_EQ(pieces[1].kind, TextKind::Link);
  // Window 2 stood at a line's start: no blank line before its message.
  EXPECT_EQ(pieces[1].text, "*** CONNECTED to N0BBB\r\n");
  EXPECT_EQ(pieces[2].text, "\r\nreply\r\n");
  EXPECT_EQ(pieces[3].text, "cmd:\r\nafter the prompt\r\n");
  EXPECT_TRUE(out.take().empty());
}

TEST(StationOutput, TheSingleViewIsEveryPieceInOrder) {
  StationOutput out;
  out.emit(0, "a", TextKind::Monitor);
  out.emit(1, "b", TextKind::Data);
  out.emit(0, "c", TextKind::Monitor);
  EXPECT_EQ(out.take_text(), "abc");
  EXPECT_EQ(out.take_text(), "");
}

}  // namespace
}  // namespace tnc
