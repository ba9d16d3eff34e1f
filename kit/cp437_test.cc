/*
 * Checks a sample of the glyph table, that no glyph reaches a terminal as a control character, and
 * that typed characters map back to their bytes.
 */
#include "kit/cp437.h"

#include <gtest/gtest.h>

TEST(Cp437, ControlAndBoxBytesHaveTheirPcGlyphs) {
  struct Case {
    uint8_t byte;
    char32_t glyph;
  } cases[] = {{0x00, U' '}, {0x01, U'☺'}, {0x07, U'•'}, {0x0A, U'◙'}, {0x0D, U'♪'},
               {0x10, U'►'}, {0x11, U'◄'}, {0x1B, U'←'}, {0x7F, U'⌂'}, {0xB0, U'░'},
               {0xB1, U'▒'}, {0xB2, U'▓'}, {0xC9, U'╔'}, {0xCD, U'═'}, {0xDB, U'█'},
               {0x9B, U'¢'}, {0xE1, U'ß'}, {0xFF, U'\u00A0'}};
  for (auto c : cases) EXPECT_EQ(cp437_glyph(c.byte), c.glyph) << int(c.byte);
}

TEST(Cp437, NoGlyphIsATerminalControlCharacter) {
  for (int b = 0; b < 256; ++b) {
    char32_t g = cp437_glyph(static_cast<uint8_t>(b));
    // 0x80 to 0x9F are control codes too, the C1 set; 0xA0, the glyph of byte 0xFF, is allowed.
    EXPECT_TRUE(g >= 0x20 && !(g >= 0x7F && g < 0xA0)) << b;
    std::string utf8;
    append_glyph_utf8(utf8, static_cast<uint8_t>(b));
    for (unsigned char c : utf8) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << b;
  }
}

TEST(Cp437, TypedCharactersMapBackToTheUpperHalfOnly) {
  // This holds only while no two upper bytes share a glyph.
  for (int b = 0x80; b < 0x100; ++b) EXPECT_EQ(cp437_byte(cp437_glyph(static_cast<uint8_t>(b))), b);
  EXPECT_EQ(cp437_byte(U'A'), 'A');
  EXPECT_EQ(cp437_byte(U'☺'), -1);
  EXPECT_EQ(cp437_byte(U'€'), -1);
}
