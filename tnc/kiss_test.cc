#include "tnc/kiss.h"

#include <gtest/gtest.h>

#include <vector>

namespace tnc {
namespace {

std::vector<KissFrame> decode_in_chunks(std::string_view stream, size_t chunk) {
  KissDecoder decoder;
  for (size_t i = 0; i < stream.size(); i += chunk) decoder.feed(stream.substr(i, chunk));
  std::vector<KissFrame> frames;
  for (KissFrame f; decoder.take(&f);) frames.push_back(f);
  return frames;
}

TEST(Kiss, EscapesFendAndFescAndCarriesThePort) {
  std::string payload = std::string("a\xC0" "b\xDB" "c\xDC\xDD", 7);
  std::string wire = kiss_data_frame(3, payload);
  EXPECT_EQ(wire, std::string("\xC0\x30" "a\xDB\xDC" "b\xDB\xDD" "c\xDC\xDD\xC0", 12));
  // Port 12's command byte is 0xC0 itself and must be escaped as well.
  EXPECT_EQ(kiss_data_frame(12, "x"), std::string("\xC0\xDB\xDCx\xC0", 5));
}

TEST(Kiss, ParameterFramesCarryCommandAndValue) {
  struct Case {
    KissCommand command;
    uint8_t byte;
  } cases[] = {{KissCommand::TxDelay, 1}, {KissCommand::Persist, 2}, {KissCommand::SlotTime, 3},
               {KissCommand::TxTail, 4},  {KissCommand::FullDuplex, 5}};
  for (const Case& c : cases) {
    EXPECT_EQ(kiss_parameter_frame(0, c.command, 40), std::string("\xC0") + char(c.byte) + "\x28\xC0");
    EXPECT_EQ(kiss_parameter_frame(2, c.command, 0xC0), std::string("\xC0") + char(0x20 | c.byte) + "\xDB\xDC\xC0");
  }
}

TEST(Kiss, AnyChunkingGivesTheSameFrames) {
  std::string stream = "noise" + kiss_data_frame(0, std::string("one\xC0\xDB", 5)) + "\xC0\xC0\xC0" +
                       kiss_data_frame(15, "two") + kiss_parameter_frame(0, KissCommand::TxDelay, 5) +
                       kiss_data_frame(1, "three");
  for (size_t chunk : {1, 2, 3, 7, 1000}) {
    auto frames = decode_in_chunks(stream, chunk);
    ASSERT_EQ(frames.size(), 3u) << "chunk " << chunk;
    EXPECT_EQ(frames[0].payload, std::string("one\xC0\xDB", 5));
    EXPECT_EQ(frames[0].port, 0);
    EXPECT_EQ(frames[1].payload, "two");
    EXPECT_EQ(frames[1].port, 15);
    EXPECT_EQ(frames[2].payload, "three");
    EXPECT_EQ(frames[2].port, 1);
  }
}

TEST(Kiss, BadEscapesAndRunawayFramesAreDroppedAndCounted) {
  KissDecoder decoder;
  decoder.feed(std::string("\xC0\x00" "ab\xDBxcd\xC0", 9));      // FESC then neither TFEND nor TFESC
  decoder.feed(std::string("\xC0\x00" "ab\xDB\xC0", 6));          // FESC at the very end
  decoder.feed("\xC0" + std::string(1, '\0') + std::string(KissDecoder::MAX_FRAME + 10, 'z') + "\xC0");
  decoder.feed(std::string("\xC0\x06zz\xC0", 5));                 // set-hardware: not data
  decoder.feed(kiss_data_frame(0, "good"));
  KissFrame f;
  ASSERT_TRUE(decoder.take(&f));
  EXPECT_EQ(f.payload, "good");
  EXPECT_FALSE(decoder.take(&f));
  EXPECT_EQ(decoder.dropped(), 3u);
  EXPECT_EQ(decoder.ignored(), 1u);
}

}  // namespace
}  // namespace tnc
