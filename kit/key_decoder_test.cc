#include "kit/key_decoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "kit/keys.h"

namespace {
using keys::UNKNOWN;

std::vector<int> drain(KeyDecoder& d) {
  std::vector<int> out;
  for (int k; (k = d.take_key()) >= 0;) out.push_back(k);
  return out;
}

// Bytes sent in one burst, then left alone long enough for any lone ESC to resolve.
std::vector<int> decode_burst(std::string_view bytes) {
  KeyDecoder d;
  d.feed(bytes, 1000);
  d.expire(1000 + KeyDecoder::ESC_DELAY_MS);
  return drain(d);
}

struct Case {
  const char* what;
  std::string_view bytes;
  std::vector<int> keys;
};

const Case CASES[] = {
    // Ordinary bytes.
    {"printable", "aZ 7~", {'a', 'Z', ' ', '7', '~'}},
    {"controls as themselves", "\r\x03\t\n\x01", {13, 3, 9, 10, 1}},
    {"both backspaces", "\x7f\x08", {8, 8}},
    {"nul", std::string_view("\0", 1), {0}},
    // UTF-8.
    {"two-byte glyph", "\xc3\xa9", {0x82}},                  // é
    {"three-byte glyph", "\xe2\x96\x91\xe2\x95\x94", {0xB0, 0xC9}},  // ░ ╔
    {"no-break space", "\xc2\xa0", {0xFF}},
    {"outside the set", "\xe2\x82\xac" "a", {keys::character(0x20AC), 'a'}},  // €
    {"two-byte outside the set", "\xc5\x82", {keys::character(0x142)}},  // ł
    {"four-byte outside the set", "\xf0\x9f\x98\x80", {keys::character(0x1F600)}},
    {"glyph of a control char is typed as the character", "\xe2\x98\xba", {keys::character(0x263A)}},  // ☺
    {"stray continuation", "\x80" "b", {UNKNOWN, 'b'}},
    {"bad lead bytes", "\xc0\xff", {UNKNOWN, UNKNOWN}},
    {"truncated by ascii", "\xe2\x96" "x", {UNKNOWN, UNKNOWN, 'x'}},
    {"overlong", "\xe0\x80\x80", {UNKNOWN, UNKNOWN, UNKNOWN}},
    {"surrogate", "\xed\xa0\x80", {UNKNOWN, UNKNOWN, UNKNOWN}},
    {"truncated by escape", "\xc3\x1b[A", {UNKNOWN, keys::UP}},
    // ESC and ALT.
    {"lone esc", "\x1b", {27}},
    {"alt letters either case", "\x1b" "x\x1b" "X\x1b" "a", {keys::ALT('X'), keys::ALT('X'), keys::ALT('A')}},
    {"alt digits", "\x1b" "1\x1b" "9\x1b" "0", {keys::extended(0x78), keys::extended(0x80), keys::extended(0x81)}},
    {"alt-o alone", "\x1bO", {keys::ALT('O')}},
    {"alt-o then enter", "\x1bO\r", {keys::ALT('O'), 13}},
    {"esc then other printable", "\x1b-\x1b ", {UNKNOWN, UNKNOWN}},
    {"esc esc", "\x1b\x1b", {27, 27}},
    {"esc esc sequence", "\x1b\x1b[A", {27, keys::UP}},
    {"esc then control", "\x1b\r", {27, 13}},
    {"esc then utf-8", "\x1b\xc3\xa9", {27, 0x82}},
    // F-keys.
    {"ss3 f1-f4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {keys::F(1), keys::F(2), keys::F(3), keys::F(4)}},
    {"vt220 f1-f5", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
     {keys::F(1), keys::F(2), keys::F(3), keys::F(4), keys::F(5)}},
    {"f6-f10", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     {keys::F(6), keys::F(7), keys::F(8), keys::F(9), keys::F(10)}},
    {"xterm modified f1-f4", "\x1b[1;2P\x1b[1;3Q\x1b[1;5R\x1b[1;2S",
     {keys::SHIFT_F(1), keys::ALT_F(2), keys::CTRL_F(3), keys::SHIFT_F(4)}},
    {"xterm modified f5-f10", "\x1b[15;2~\x1b[17;3~\x1b[21;5~\x1b[20;2~",
     {keys::SHIFT_F(5), keys::ALT_F(6), keys::CTRL_F(10), keys::SHIFT_F(9)}},
    {"ss3 with modifier", "\x1bO2P\x1bO1;5S", {keys::SHIFT_F(1), keys::CTRL_F(4)}},
    {"other modifiers", "\x1b[1;6P\x1b[15;4~\x1b[17;9~", {UNKNOWN, UNKNOWN, UNKNOWN}},
    {"linux f1-f5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     {keys::F(1), keys::F(2), keys::F(3), keys::F(4), keys::F(5)}},
    {"linux bad f", "\x1b[[Zq", {UNKNOWN, 'q'}},
    {"linux shift f1-f8", "\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[32~\x1b[33~\x1b[34~",
     {keys::SHIFT_F(1), keys::SHIFT_F(2), keys::SHIFT_F(3), keys::SHIFT_F(4), keys::SHIFT_F(5),
      keys::SHIFT_F(6), keys::SHIFT_F(7), keys::SHIFT_F(8)}},
    {"rxvt ctrl and shift", "\x1b[11^\x1b[21^\x1b[13$\x1b[23$\x1b[7^",
     {keys::CTRL_F(1), keys::CTRL_F(10), keys::SHIFT_F(3), UNKNOWN, UNKNOWN}},
    {"f11 f12", "\x1b[23~\x1b[24~\x1b[24;2~", {UNKNOWN, UNKNOWN, UNKNOWN}},
    // Cursor and editing keys.
    {"csi arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {keys::UP, keys::DOWN, keys::RIGHT, keys::LEFT}},
    {"ss3 arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {keys::UP, keys::DOWN, keys::RIGHT, keys::LEFT}},
    {"home", "\x1b[H\x1bOH\x1b[1~\x1b[7~", {keys::HOME, keys::HOME, keys::HOME, keys::HOME}},
    {"end", "\x1b[F\x1bOF\x1b[4~\x1b[8~", {keys::END, keys::END, keys::END, keys::END}},
    {"editing block", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {keys::INS, keys::DEL, keys::PGUP, keys::PGDN}},
    {"shift-tab", "\x1b[Z", {keys::SHIFT_TAB}},
    {"keypad in application mode", "\x1bOM\x1bOp\x1bOy\x1bOk", {13, '0', '9', '+'}},
    // Everything else is swallowed whole.
    {"modified arrows", "\x1b[1;5A\x1b[1;2D\x1bO5A", {UNKNOWN, UNKNOWN, UNKNOWN}},
    {"modified editing keys", "\x1b[3;5~\x1b[5;2~", {UNKNOWN, UNKNOWN}},
    {"private and unknown sequences", "\x1b[?1;2c\x1b[200~\x1b[I\x1b[2A\x1b[ q\x1bOz",
     {UNKNOWN, UNKNOWN, UNKNOWN, UNKNOWN, UNKNOWN, UNKNOWN}},
    {"a third parameter", "\x1b[1;2;3~\x1b[15;2;5~\x1b[1;2;3P\x1b[1;2;3A\x1bO1;2;3P\x1b[;;~\x1b[1;;~",
     {UNKNOWN, UNKNOWN, UNKNOWN, UNKNOWN, UNKNOWN, UNKNOWN, UNKNOWN}},
    {"two parameters, one left out", "\x1b[1;~\x1b[;5~\x1b[15;~", {keys::HOME, UNKNOWN, keys::F(5)}},
    {"very long sequence", "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1mk",
     {UNKNOWN, 'k'}},
    {"csi broken by a control", "\x1b[12\rz", {UNKNOWN, 13, 'z'}},
    {"cut off at the end", "\x1b[1;", {UNKNOWN}},
    // Mouse reports: a left press is a key at its 0-based place, all else vanishes.
    {"sgr left press", "\x1b[<0;1;1M\x1b[<0;31;9M", {keys::mouse(0, 0), keys::mouse(30, 8)}},
    {"sgr press with modifiers", "\x1b[<4;5;6M\x1b[<16;5;6M", {keys::mouse(4, 5), keys::mouse(4, 5)}},
    {"sgr release, motion, other buttons, wheel", "\x1b[<0;3;3m\x1b[<32;3;3M\x1b[<1;3;3M\x1b[<2;3;3M\x1b[<64;3;3M",
     {}},
    {"sgr wheel and extra buttons", "\x1b[<65;3;3M\x1b[<66;3;3M\x1b[<67;3;3M\x1b[<128;3;3M\x1b[<129;3;3M"
     "\x1b[<130;3;3M\x1b[<131;3;3M\x1b[<144;3;3M\x1b[<160;3;3M\x1b[<192;3;3M\x1b[<128;3;3m", {}},
    {"sgr far off", "\x1b[<0;300;2M", {keys::mouse(255, 1)}},
    {"sgr malformed", "\x1b[<0;1M\x1b[<0;0;5M\x1b[<;1;1M\x1b[<0;1;1;1M", {UNKNOWN, UNKNOWN, UNKNOWN, UNKNOWN}},
    {"x10 press and release", "\x1b[M !!\x1b[M#!!" "a", {keys::mouse(0, 0), 'a'}},
    {"x10 place", "\x1b[M ,*", {keys::mouse(11, 9)}},
    {"x10 wheel and motion", "\x1b[M`!!\x1b[M@!!", {}},
    {"x10 extra buttons", "\x1b[M\xa0!!\x1b[M\xa1!!\x1b[M\xb0!!" "b", {'b'}},
    {"x10 cut off", "\x1b[M !", {UNKNOWN}},
};

TEST(KeyDecoderTest, DecodesWhatTerminalsSend) {
  for (const Case& c : CASES) EXPECT_EQ(decode_burst(c.bytes), c.keys) << c.what;
}

TEST(KeyDecoderTest, LoneEscWaitsForItsDelay) {
  KeyDecoder d;
  d.feed(0x1B, 100);
  EXPECT_FALSE(d.key_ready());
  EXPECT_EQ(d.pending_timeout_ms(100), KeyDecoder::ESC_DELAY_MS);
  EXPECT_EQ(d.pending_timeout_ms(110), KeyDecoder::ESC_DELAY_MS - 10);
  d.expire(100 + KeyDecoder::ESC_DELAY_MS - 1);
  EXPECT_FALSE(d.key_ready());
  d.expire(100 + KeyDecoder::ESC_DELAY_MS);
  EXPECT_EQ(drain(d), std::vector<int>{keys::ESC});
  EXPECT_EQ(d.pending_timeout_ms(500), -1);
}

TEST(KeyDecoderTest, ByteWithinTheDelayJoinsTheEsc) {
  KeyDecoder d;
  d.feed(0x1B, 100);
  d.feed('k', 100 + KeyDecoder::ESC_DELAY_MS - 1);
  EXPECT_EQ(drain(d), std::vector<int>{keys::ALT('K')});
}

TEST(KeyDecoderTest, ByteAfterTheDelayIsTypedOnItsOwn) {
  KeyDecoder d;
  d.feed(0x1B, 100);
  d.feed('k', 100 + KeyDecoder::ESC_DELAY_MS);  // no expire() in between
  EXPECT_EQ(drain(d), (std::vector<int>{keys::ESC, 'k'}));
}

TEST(KeyDecoderTest, SequenceCutOffByTheDelayIsDroppedNotTyped) {
  KeyDecoder d;
  d.feed("\x1b[1", 100);
  d.feed(";2P", 100 + KeyDecoder::ESC_DELAY_MS);
  EXPECT_EQ(drain(d), (std::vector<int>{UNKNOWN, ';', '2', 'P'}));

  // The delay counts from the latest byte, so a slow but steady sequence holds.
  d.feed("\x1b[", 1000);
  d.feed("1", 1030);
  d.feed("5~", 1060);
  EXPECT_EQ(drain(d), std::vector<int>{keys::F(5)});

  d.feed("\xe2\x96", 2000);
  EXPECT_EQ(d.pending_timeout_ms(2000), KeyDecoder::ESC_DELAY_MS);
  d.expire(3000);
  EXPECT_EQ(drain(d), (std::vector<int>{UNKNOWN, UNKNOWN}));
}

TEST(KeyDecoderTest, ARunFedWholeDecodesAsByteByByteWhereverItIsSplit) {
  // Pasted lines with every kind of key among them, and a sequence at the end
  // left unfinished for the delay to resolve.
  std::string text;
  for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + " of the paste\r";
  text += "\x1b[A\x1bx\x7f\x08\x1b[15;2~\xe2\x96\x91\xc3(\x1bOP\x1b[[B\x01\x1b\x1b\x1b[1";
  KeyDecoder bytewise;
  for (char c : text) bytewise.feed(static_cast<uint8_t>(c), 100);
  bytewise.expire(100 + KeyDecoder::ESC_DELAY_MS);
  const std::vector<int> want = drain(bytewise);
  ASSERT_GT(want.size(), 6000u);
  for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(256), text.size()}) {
    KeyDecoder whole;
    for (size_t at = 0; at < text.size(); at += piece) whole.feed(std::string_view(text).substr(at, piece), 100);
    EXPECT_EQ(whole.pending_timeout_ms(100), KeyDecoder::ESC_DELAY_MS) << piece;
    whole.expire(100 + KeyDecoder::ESC_DELAY_MS);
    EXPECT_EQ(drain(whole), want) << piece;
  }
}

// Meta that sets the eighth bit, under a locale that is not UTF-8.
struct EightBitCase {
  const char* what;
  std::string_view bytes;
  std::vector<int> keys;
};

const EightBitCase EIGHT_BIT_META_CASES[] = {
    {"Meta-x and Meta-X", "\xf8\xd8", {keys::ALT('x'), keys::ALT('X')}},
    {"Meta-r then text", "\xf2ls\r", {keys::ALT('r'), 'l', 's', '\r'}},
    {"Meta-2 and Meta-0", "\xb2\xb0", {keys::extended(0x79), keys::extended(0x81)}},
    {"what would start UTF-8 is Meta", "\xc3\xa9", {keys::ALT('C'), UNKNOWN}},
    {"Meta with no letter", "\xad\x80\xff", {UNKNOWN, UNKNOWN, UNKNOWN}},
    {"ESC sequences as ever", "\x1bx\x1b[A\x1b[15;3~", {keys::ALT('x'), keys::UP, keys::ALT_F(5)}},
    {"ESC then an eighth-bit byte", "\x1b\xe9", {keys::ESC, keys::ALT('i')}},
};

TEST(KeyDecoderTest, EightBitMetaUnderALocaleThatIsNotUtf8) {
  for (const EightBitCase& c : EIGHT_BIT_META_CASES) {
    KeyDecoder d;
    d.set_eight_bit_meta(true);
    d.feed(c.bytes, 1000);
    d.expire(1000 + KeyDecoder::ESC_DELAY_MS);
    EXPECT_EQ(drain(d), c.keys) << c.what;
  }
  // Without it, the same bytes are UTF-8 as before.
  EXPECT_EQ(decode_burst("\xc3\xa9"), std::vector<int>{0x82});
}

}  // namespace
