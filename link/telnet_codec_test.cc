#include "link/telnet_codec.h"

#include <gtest/gtest.h>

#include <string>

using namespace telnet;

namespace {
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

struct Fed {
  std::string data, reply;
};
Fed feed(TelnetCodec& codec, const std::string& in) {
  Fed f;
  codec.receive(reinterpret_cast<const uint8_t*>(in.data()), in.size(), f.data, f.reply);
  return f;
}

// Every byte value, escaped and read back in pieces cut anywhere, is itself
// again: an IAC split from its twin across two reads included.
TEST(TelnetCodec, AnyByteSurvivesEscapingAndReadingInAnyPieces) {
  std::string text;
  for (int round = 0; round < 3; ++round)
    for (int b = 0; b < 256; ++b) text += static_cast<char>(b);
  text += bytes({IAC, IAC, IAC});
  std::string wire;
  TelnetCodec::escape(reinterpret_cast<const uint8_t*>(text.data()), text.size(), wire);
  EXPECT_EQ(wire.size(), text.size() + 3 + 3);
  for (size_t cut : {size_t{1}, size_t{2}, size_t{3}, size_t{255}, size_t{256}, size_t{257}, wire.size()}) {
    SCOPED_TRACE(cut);
    TelnetCodec codec;
    std::string data, reply;
    for (size_t at = 0; at < wire.size(); at += cut) {
      size_t n = std::min(cut, wire.size() - at);
      codec.receive(reinterpret_cast<const uint8_t*>(wire.data() + at), n, data, reply);
    }
    EXPECT_EQ(data, text);
    EXPECT_EQ(reply, "");
  }
}

// ser2net's opening, as it sends it: options we take are agreed once, the
// rest refused, and nothing is answered twice (no loop of requests).
TEST(TelnetCodec, NegotiatesWithAnAccessServerWithoutBouncing) {
  TelnetCodec codec;
  EXPECT_EQ(codec.greeting(), bytes({IAC, WILL, OPT_BINARY, IAC, DO, OPT_BINARY, IAC, WILL, OPT_SGA, IAC, DO, OPT_SGA,
                                     IAC, WILL, OPT_COM_PORT}));
  EXPECT_FALSE(codec.com_port_agreed());
  Fed f = feed(codec, bytes({IAC, WILL, OPT_SGA, IAC, DO, OPT_SGA, IAC, WILL, OPT_ECHO, IAC, DONT, OPT_ECHO, IAC, DO,
                             OPT_BINARY, IAC, WILL, OPT_BINARY, IAC, DO, OPT_COM_PORT}));
  EXPECT_EQ(f.data, "");
  EXPECT_EQ(f.reply, bytes({IAC, DONT, OPT_ECHO}));  // asked for the rest ourselves
  EXPECT_TRUE(codec.com_port_agreed());
  // The same again is no news.
  EXPECT_EQ(feed(codec, bytes({IAC, DO, OPT_BINARY, IAC, WILL, OPT_SGA})).reply, "");
  // Unknown options, both ways.
  EXPECT_EQ(feed(codec, bytes({IAC, DO, 24, IAC, WILL, 31})).reply, bytes({IAC, WONT, 24, IAC, DONT, 31}));
  // Switched off, acknowledged once.
  EXPECT_EQ(feed(codec, bytes({IAC, DONT, OPT_BINARY})).reply, bytes({IAC, WONT, OPT_BINARY}));
  EXPECT_EQ(feed(codec, bytes({IAC, DONT, OPT_BINARY})).reply, "");
}

// A server that asks without end, or flips an option back and forth, gets
// each answer once: what waits for it to read stays small.
TEST(TelnetCodec, EachRequestIsAnsweredOnceHoweverOftenItComes) {
  TelnetCodec codec;
  codec.greeting();
  feed(codec, bytes({IAC, DO, OPT_COM_PORT, IAC, DO, OPT_BINARY, IAC, WILL, OPT_BINARY}));
  std::string flood;
  for (int round = 0; round < 50; ++round)
    for (int option : {int{OPT_ECHO}, 24, 31, 200})
      for (int verb : {WILL, DO, WONT, DONT}) flood += bytes({IAC, verb, option});
  for (int round = 0; round < 50; ++round)
    flood += bytes({IAC, DONT, OPT_BINARY, IAC, DO, OPT_BINARY, IAC, WONT, OPT_SGA, IAC, WILL, OPT_SGA});
  Fed f = feed(codec, flood);
  std::string want;
  for (int option : {int{OPT_ECHO}, 24, 31, 200}) want += bytes({IAC, DONT, option, IAC, WONT, option});
  // Off and on again, each sense answered once; the second asking changes
  // nothing. (SGA was still asked for by us when the first WONT came.)
  want += bytes({IAC, WONT, OPT_BINARY, IAC, WILL, OPT_BINARY, IAC, DO, OPT_SGA, IAC, DONT, OPT_SGA});
  EXPECT_EQ(f.reply, want);
  EXPECT_EQ(f.data, "");
  EXPECT_EQ(feed(codec, flood).reply, "");
}

TEST(TelnetCodec, AServerThatRefusesTheComPortOptionIsSeen) {
  TelnetCodec codec;
  codec.greeting();
  feed(codec, bytes({IAC, DONT, OPT_COM_PORT}));
  EXPECT_TRUE(codec.com_port_refused());
  EXPECT_FALSE(codec.com_port_agreed());
}

// NOTIFY-MODEMSTATE carries the lines in the modem status register's bits;
// its value may itself be an escaped 0xFF. Text around it passes.
TEST(TelnetCodec, ModemStateNotificationsBetweenText) {
  TelnetCodec codec;
  EXPECT_FALSE(codec.modem_state_known());
  Fed f = feed(codec, "ab" + bytes({IAC, SB, OPT_COM_PORT, NOTIFY_MODEMSTATE + SERVER_REPLY, 0x30, IAC, SE}) + "cd");
  EXPECT_EQ(f.data, "abcd");
  EXPECT_TRUE(codec.modem_state_known());
  EXPECT_EQ(codec.modem_state(), 0x30);
  feed(codec, bytes({IAC, SB, OPT_COM_PORT, NOTIFY_MODEMSTATE + SERVER_REPLY, IAC, IAC, IAC, SE}));
  EXPECT_EQ(codec.modem_state(), 0xFF);
  // Answers to our own settings change nothing.
  f = feed(codec, bytes({IAC, SB, OPT_COM_PORT, SET_BAUDRATE + SERVER_REPLY, 0, 0, 0x25, 0x80, IAC, SE}) + "e");
  EXPECT_EQ(f.data, "e");
  EXPECT_EQ(codec.modem_state(), 0xFF);
}

// Before the driver runs, commands are taken and text is left where it is.
TEST(TelnetCodec, StopsAtTheFirstTextWhenAsked) {
  TelnetCodec codec;
  std::string in = bytes({IAC, DO, OPT_COM_PORT}) + bytes({IAC, IAC}) + "x";
  std::string data, reply;
  EXPECT_EQ(codec.receive(reinterpret_cast<const uint8_t*>(in.data()), in.size(), data, reply, true), 3u);
  EXPECT_EQ(data, "");
  std::string lone = bytes({IAC});
  EXPECT_EQ(codec.receive(reinterpret_cast<const uint8_t*>(lone.data()), 1, data, reply, true), 0u);
}

// A socket that takes only part of an escaped write: the driver's bytes that
// went whole, and whether the last went only halfway (its IAC's twin owed).
TEST(TelnetCodec, WhatOfTheDataWentWholeWhenTheWireTookOnlyPart) {
  struct Case {
    std::string data;
    size_t sent;
    size_t taken;
    bool half;
  };
  const std::string pair = bytes({IAC});
  const Case cases[] = {
      {"abc", 0, 0, false},
      {"abc", 2, 2, false},
      {"a" + pair + "b", 1, 1, false},
      {"a" + pair + "b", 2, 1, true},   // the first IAC of the pair went
      {"a" + pair + "b", 3, 2, false},  // both: the 0xFF is one byte taken
      {"a" + pair + "b", 4, 3, false},
      {pair + pair + pair, 3, 1, true},
      {pair + pair + pair, 4, 2, false},
      {pair + pair + pair, 6, 3, false},
      {"ab" + pair, 3, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.data.size()) + " bytes, " + std::to_string(c.sent) + " sent");
    bool half = !c.half;
    EXPECT_EQ(TelnetCodec::taken_of_sent(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size(), c.sent, half),
              c.taken);
    EXPECT_EQ(half, c.half);
  }
}

TEST(TelnetCodec, ComPortCommandsWithTheirValuesEscaped) {
  EXPECT_EQ(TelnetCodec::set_baudrate(9600), bytes({IAC, SB, OPT_COM_PORT, SET_BAUDRATE, 0, 0, 0x25, 0x80, IAC, SE}));
  EXPECT_EQ(TelnetCodec::set_baudrate(0xFF), bytes({IAC, SB, OPT_COM_PORT, SET_BAUDRATE, 0, 0, 0, IAC, IAC, IAC, SE}));
  EXPECT_EQ(TelnetCodec::set_control(CONTROL_DTR_OFF), bytes({IAC, SB, OPT_COM_PORT, SET_CONTROL, 9, IAC, SE}));
}
}  // namespace
