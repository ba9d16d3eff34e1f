#include "tnc/command_input.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace tnc {
namespace {

// Types bytes and keeps the echo and the events in the order they came.
struct Typist {
  explicit Typist(size_t max_typed = 255) : input(max_typed) {}
  void type(std::string_view bytes) {
    for (char c : bytes) {
      TypedKey k = input.key(c, converse, echo, packet_length);
      echoed += k.echo;
      if (k.kind != TypedKey::Kind::Nothing) keys.push_back(k);
    }
  }
  CommandInput input;
  bool converse = false;
  bool echo = true;
  size_t packet_length = 0;
  std::string echoed;
  std::vector<TypedKey> keys;
};

TEST(CommandInput, CrEndsTheLineAndTheLfAfterItIsIgnored) {
  Typist t;
  t.type("mycall K1ABC\r\nmon\r");
  ASSERT_EQ(t.keys.size(), 2u);
  EXPECT_EQ(t.keys[0].kind, TypedKey::Kind::LineEnded);
  EXPECT_EQ(t.keys[0].line, "mycall K1ABC");
  EXPECT_FALSE(t.keys[0].converse);
  EXPECT_EQ(t.keys[1].line, "mon");  // no LF carried into the next line
  EXPECT_EQ(t.echoed, "mycall K1ABC\r\nmon\r\n");
  EXPECT_EQ(t.input.typed(), "");
}

TEST(CommandInput, EmptyLineStillEnds) {
  Typist t;
  t.type("\r");
  ASSERT_EQ(t.keys.size(), 1u);
  EXPECT_EQ(t.keys[0].kind, TypedKey::Kind::LineEnded);
  EXPECT_EQ(t.keys[0].line, "");
}

TEST(CommandInput, CtrlCAbandonsTheLine) {
  Typist t;
  t.type("conn W1AW\x03");
  ASSERT_EQ(t.keys.size(), 1u);
  EXPECT_EQ(t.keys[0].kind, TypedKey::Kind::Interrupted);
  EXPECT_EQ(t.input.typed(), "");
  t.type("k\r");
  ASSERT_EQ(t.keys.size(), 2u);
  EXPECT_EQ(t.keys[1].line, "k");
}

TEST(CommandInput, BackspaceAndDelTakeBackOneByteEach) {
  Typist t;
  t.type("mxc\b\x7fycall\r");
  ASSERT_EQ(t.keys.size(), 1u);
  EXPECT_EQ(t.keys[0].line, "mycall");
  EXPECT_EQ(t.echoed, "mxc\b \b\b \bycall\r\n");
}

TEST(CommandInput, BackspaceOnAnEmptyLineEchoesNothing) {
  Typist t;
  t.type("\b\x7f");
  EXPECT_EQ(t.echoed, "");
  EXPECT_TRUE(t.keys.empty());
}

TEST(CommandInput, ControlBytesDroppedOnlyOutsideConverse) {
  Typist t;
  t.type("a\x01\tb\x1b");
  EXPECT_EQ(t.input.typed(), "ab");
  EXPECT_EQ(t.echoed, "ab");
  t.input.clear();
  t.echoed.clear();
  t.converse = true;
  t.type("a\x01\tb\x1b\r");
  ASSERT_EQ(t.keys.size(), 1u);
  EXPECT_EQ(t.keys[0].line, "a\x01\tb\x1b");
  EXPECT_TRUE(t.keys[0].converse);
  EXPECT_EQ(t.echoed, "a\x01\tb\x1b\r\n");
}

TEST(CommandInput, BytesAboveAsciiAreKept) {
  Typist t;
  t.type("\xe9\xff\r");
  ASSERT_EQ(t.keys.size(), 1u);
  EXPECT_EQ(t.keys[0].line, "\xe9\xff");
}

TEST(CommandInput, EchoOffSendsNothingBackButStillCollects) {
  Typist t;
  t.echo = false;
  t.type("abc\b\rx\x03");
  EXPECT_EQ(t.echoed, "");
  ASSERT_EQ(t.keys.size(), 2u);
  EXPECT_EQ(t.keys[0].line, "ab");
  EXPECT_EQ(t.keys[1].kind, TypedKey::Kind::Interrupted);
}

TEST(CommandInput, LineStopsGrowingAtItsLimitAndTheRestIsNotEchoed) {
  Typist t(4);
  t.type("abcdef");
  EXPECT_EQ(t.input.typed(), "abcd");
  EXPECT_EQ(t.echoed, "abcd");
  t.type("\bX\r");  // room again after a backspace
  ASSERT_EQ(t.keys.size(), 1u);
  EXPECT_EQ(t.keys[0].line, "abcX");
}

TEST(CommandInput, InConverseALongLineGoesInPacketsAndNothingIsDropped) {
  for (size_t packet_length : {size_t{0}, size_t{3}}) {
    Typist t(4);
    t.converse = true;
    t.packet_length = packet_length;
    t.type("abcdefghij\r");
    std::string sent;
    for (const TypedKey& k : t.keys) {
      if (k.kind == TypedKey::Kind::Full) {
        EXPECT_EQ(k.line.size(), packet_length ? packet_length : 4u);
      }
      sent += k.line;
    }
    EXPECT_EQ(sent, "abcdefghij") << packet_length;
    EXPECT_EQ(t.keys.back().kind, TypedKey::Kind::LineEnded);
    EXPECT_EQ(t.echoed, "abcdefghij\r\n");
  }
}

TEST(CommandInput, ClearForgetsTheTypedText) {
  Typist t;
  t.type("half a line");
  t.input.clear();
  t.type("hello\r");
  ASSERT_EQ(t.keys.size(), 1u);
  EXPECT_EQ(t.keys[0].line, "hello");
}

}  // namespace
}  // namespace tnc
