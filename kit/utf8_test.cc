#include "kit/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/cp437.h"
#include "kit/window_model.h"

namespace {
// A cell as the test writes it: the character shown ('\0' for a wide one's
// right half) and the mark on it.
struct Shown {
  char32_t glyph;
  char32_t mark = 0;
  bool operator==(const Shown&) const = default;
};

std::string describe(const std::vector<Shown>& cells) {
  std::string s;
  for (const Shown& c : cells) {
    s += "U+" + std::to_string(static_cast<unsigned>(c.glyph));
    if (c.mark) s += "+" + std::to_string(static_cast<unsigned>(c.mark));
    s += " ";
  }
  return s;
}

// The first row of a 10-column window after bytes were put in it, as many
// pieces as the reads gave, up to the first blank cell left of the rest.
std::vector<Shown> cells_after(Charset charset, const std::vector<std::string>& reads, size_t count) {
  WindowModel m({0, 0, 9, 2}, Frame::NONE, 0x07, 0x07, {});
  m.set_charset(charset);
  for (const std::string& r : reads) m.put(r);
  std::vector<Shown> out;
  for (size_t x = 0; x < count; ++x) {
    const Cell& c = m.cell(static_cast<int>(x), 0);
    char32_t g = c.kind == CELL_TEXT ? c.code : c.kind == CELL_WIDE_TAIL ? 0 : cp437_glyph(c.byte);
    out.push_back(Shown{g, c.mark});
  }
  return out;
}

struct Case {
  const char* name;
  std::vector<std::string> reads;  // as the reads cut the bytes
  std::vector<Shown> cp437, utf8;
  int utf8_col;  // where the cursor stands after
};

const std::vector<Case> CASES = {
    {"Ascii", {"ab"}, {{U'a'}, {U'b'}}, {{U'a'}, {U'b'}}, 2},
    {"TwoBytes", {"\xC3\xB6"}, {{U'├'}, {U'╢'}}, {{U'ö'}, {U' '}}, 1},
    {"ThreeBytes", {"\xE2\x82\xAC!"}, {{U'Γ'}, {U'é'}, {U'¼'}, {U'!'}}, {{U'€'}, {U'!'}}, 2},
    {"FourBytesNarrow", {"\xF0\x9D\x84\x9E"}, {{U'≡'}, {U'¥'}, {U'ä'}, {U'₧'}}, {{U'\U0001D11E'}, {U' '}}, 1},
    {"CutAtAReadBoundary", {"a\xC3", "\xB6" "b"}, {{U'a'}, {U'├'}, {U'╢'}, {U'b'}}, {{U'a'}, {U'ö'}, {U'b'}}, 3},
    {"CutTwiceInAThreeByteOne", {"\xE2", "\x82", "\xAC"}, {{U'Γ'}, {U'é'}, {U'¼'}}, {{U'€'}, {U' '}}, 1},
    {"WideTakesTwoColumns", {"\xE4\xB8\xAD" "x"}, {{U'Σ'}, {U'╕'}, {U'¡'}, {U'x'}}, {{U'中'}, {0}, {U'x'}}, 3},
    {"CombiningOnItsBase", {"e\xCC\x81" "x"}, {{U'e'}, {U'╠'}, {U'ü'}, {U'x'}}, {{U'e', 0x301}, {U'x'}}, 2},
    {"CombiningCutFromItsBase", {"e", "\xCC", "\x81"}, {{U'e'}, {U'╠'}, {U'ü'}}, {{U'e', 0x301}, {U' '}}, 1},
    {"LoneContinuation", {"\x80" "a"}, {{U'Ç'}, {U'a'}}, {{U'Ç'}, {U'a'}}, 2},
    {"BrokenSequence", {"\xC3" "a"}, {{U'├'}, {U'a'}}, {{U'├'}, {U'a'}}, 2},
    {"Overlong", {"\xC0\xAF"}, {{U'└'}, {U'»'}}, {{U'└'}, {U'»'}}, 2},
    {"Surrogate", {"\xED\xA0\x80"}, {{U'φ'}, {U'á'}, {U'Ç'}}, {{U'φ'}, {U'á'}, {U'Ç'}}, 3},
    {"BeyondUnicode", {"\xF4\x90\x80\x80"}, {{U'⌠'}, {U'É'}, {U'Ç'}, {U'Ç'}}, {{U'⌠'}, {U'É'}, {U'Ç'}, {U'Ç'}}, 4},
    {"C1ControlStaysInert", {"\xC2\x9B" "2J"}, {{U'┬'}, {U'¢'}, {U'2'}, {U'J'}}, {{U'┬'}, {U'¢'}, {U'2'}, {U'J'}}, 4},
    {"C0ControlsAsGlyphs", {"\x01\x1B"}, {{U'☺'}, {U'←'}}, {{U'☺'}, {U'←'}}, 2},
    {"NewStartEndsAHeldOne", {"\xC3\xE2\x82\xAC"}, {{U'├'}, {U'Γ'}, {U'é'}, {U'¼'}}, {{U'├'}, {U'€'}}, 2},
};

class Utf8Cells : public ::testing::TestWithParam<Case> {};

TEST_P(Utf8Cells, InBothModes) {
  const Case& c = GetParam();
  EXPECT_EQ(cells_after(Charset::CP437, c.reads, c.cp437.size()), c.cp437)
      << describe(cells_after(Charset::CP437, c.reads, c.cp437.size()));
  EXPECT_EQ(cells_after(Charset::UTF8, c.reads, c.utf8.size()), c.utf8)
      << describe(cells_after(Charset::UTF8, c.reads, c.utf8.size()));
  WindowModel m({0, 0, 9, 2}, Frame::NONE, 0x07, 0x07, {});
  m.set_charset(Charset::UTF8);
  for (const std::string& r : c.reads) m.put(r);
  EXPECT_EQ(m.cursor_col(), c.utf8_col);
}

INSTANTIATE_TEST_SUITE_P(Bytes, Utf8Cells, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Latin1Cells, EachByteItsCharacterTheControlsTheirGlyphs) {
  const std::vector<Shown> want = {{U'ö'}, {U'\u00A0'}, {U'ÿ'}, {U'Ç'}, {U'☺'}, {U'a'}};
  EXPECT_EQ(cells_after(Charset::LATIN1, {"\xF6\xA0\xFF\x80\x01" "a"}, 6), want)
      << describe(cells_after(Charset::LATIN1, {"\xF6\xA0\xFF\x80\x01" "a"}, 6));
}

// A wide character with one column left goes to the next row, the last
// column left blank; one over the right half of another blanks its left.
TEST(Utf8Cells, AWideCharacterNeverSplits) {
  WindowModel m({0, 0, 4, 2}, Frame::NONE, 0x07, 0x07, {});
  m.set_charset(Charset::UTF8);
  m.put("abcd\xE4\xB8\xAD");
  EXPECT_EQ(m.cell(3, 0).byte, 'd');
  EXPECT_EQ(m.cell(4, 0).kind, CELL_GLYPH);
  EXPECT_EQ(m.cell(4, 0).byte, ' ');
  EXPECT_EQ(m.cell(0, 1).code, U'中');
  EXPECT_EQ(m.cell(1, 1).kind, CELL_WIDE_TAIL);
  EXPECT_EQ(m.cursor_col(), 2);
  m.goto_xy(1, 1);
  m.put("z");
  EXPECT_EQ(m.cell(0, 1).kind, CELL_GLYPH);
  EXPECT_EQ(m.cell(0, 1).byte, ' ');
  EXPECT_EQ(m.cell(1, 1).byte, 'z');
}

// A sequence cut by a line end is no character: its bytes stay on their line.
TEST(Utf8Cells, AMoveOfTheCursorEndsASequenceBegun) {
  WindowModel m({0, 0, 4, 2}, Frame::NONE, 0x07, 0x07, {});
  m.set_charset(Charset::UTF8);
  m.put("ab\xC3");
  m.cursor_down();
  m.cursor_left(5);
  m.put("\xB6");
  EXPECT_EQ(m.cell(2, 0).byte, 0xC3);
  EXPECT_EQ(m.cell(2, 0).kind, CELL_GLYPH);
  EXPECT_EQ(m.cell(0, 1).byte, 0xB6);
  EXPECT_EQ(m.cursor_col(), 1);
  EXPECT_EQ(m.cursor_row(), 1);
}

TEST(Utf8Cells, PutAtReadsTheWindowsCharsetAndClips) {
  WindowModel m({0, 0, 4, 0}, Frame::NONE, 0x07, 0x07, {});
  m.set_charset(Charset::UTF8);
  m.put_at(1, 0, "\xC3\xB6\xE4\xB8\xAD\xE4\xB8\xAD");
  EXPECT_EQ(m.cell(1, 0).code, U'ö');
  EXPECT_EQ(m.cell(2, 0).code, U'中');
  EXPECT_EQ(m.cell(3, 0).kind, CELL_WIDE_TAIL);
  EXPECT_EQ(m.cell(4, 0).byte, ' ');  // no room for the second
  EXPECT_EQ(m.cursor_col(), 0);
}

TEST(FitColumns, CountsColumnsNotBytesAndNeverCutsASequence) {
  struct Case {
    const char* text;
    int columns;
    Charset charset;
    size_t bytes;
    int used;
  } cases[] = {
      {"abcdef", 4, Charset::CP437, 4, 4},
      {"\xC3\xB6\xC3\xB6\xC3\xB6", 2, Charset::CP437, 2, 2},
      {"\xC3\xB6\xC3\xB6\xC3\xB6", 2, Charset::UTF8, 4, 2},
      {"a\xE4\xB8\xAD", 2, Charset::UTF8, 1, 1},
      {"a\xE4\xB8\xAD", 3, Charset::UTF8, 4, 3},
      {"e\xCC\x81x", 1, Charset::UTF8, 3, 1},
      {"ab\xC3", 5, Charset::UTF8, 3, 2},
      {"\x80\x80", 1, Charset::UTF8, 1, 1},
      {"\xF6\xF6", 1, Charset::LATIN1, 1, 1},
  };
  for (const Case& c : cases) {
    const Fit f = fit_columns(c.text, c.columns, c.charset);
    EXPECT_EQ(f.bytes, c.bytes) << c.text << " " << c.columns;
    EXPECT_EQ(f.columns, c.used) << c.text << " " << c.columns;
  }
}

TEST(TypedText, GoesOutInTheTnCsCharset) {
  const std::string typed = "a\x94\xE1\x01";  // a ö ß ☺ as the keyboard gives them
  EXPECT_EQ(typed_text(typed, Charset::CP437), typed);
  EXPECT_EQ(typed_text(typed, Charset::UTF8), "a\xC3\xB6\xC3\x9F\x01");
  EXPECT_EQ(typed_text(typed, Charset::LATIN1), "a\xF6\xDF\x01");
  EXPECT_EQ(typed_text("\xB0", Charset::LATIN1), "?");  // ░ is no 8859-1 character
}

TEST(TypedChar, ACharacterThePcSetLacksGoesOutWhereTheTncsSetHasIt) {
  struct Case {
    char32_t code;
    Charset charset;
    std::string out;
  } const cases[] = {
      {0x20AC, Charset::UTF8, "\xE2\x82\xAC"},      // €
      {0x1F600, Charset::UTF8, "\xF0\x9F\x98\x80"},
      {0x142, Charset::UTF8, "\xC5\x82"},            // ł
      {0xD8, Charset::LATIN1, "\xD8"},                // Ø
      {0x20AC, Charset::LATIN1, ""},                  // no € in 8859-1
      {0x9A, Charset::LATIN1, ""},                    // a C1 control is no character
      {0xD8, Charset::CP437, ""},
      {0x20AC, Charset::CP437, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(typed_char(c.code, c.charset), c.out) << std::hex << static_cast<uint32_t>(c.code);
}

TEST(CharColumns, MarksWideAndNarrow) {
  EXPECT_EQ(char_columns(U'a'), 1);
  EXPECT_EQ(char_columns(U'ö'), 1);
  EXPECT_EQ(char_columns(0x0301), 0);
  EXPECT_EQ(char_columns(0x20DD), 0);
  EXPECT_EQ(char_columns(U'中'), 2);
  EXPECT_EQ(char_columns(0xAC00), 2);
  EXPECT_EQ(char_columns(0xFF21), 2);
  EXPECT_EQ(char_columns(0x1F600), 2);
  EXPECT_EQ(char_columns(0x2500), 1);
}
}  // namespace
