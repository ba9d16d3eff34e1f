// The PC character set: every byte has a glyph, control characters included.
#pragma once
#include <cstdint>
#include <string>

// Unicode code point of the glyph of byte b (0x00 shows as a blank).
char32_t cp437_glyph(uint8_t b);
// PC character-set byte (printable ASCII or 0x80-0xFF) for a typed code point,
// or -1 when it has none.
int cp437_byte(char32_t cp);
// Appends the UTF-8 encoding of a code point.
void append_utf8(std::string& out, char32_t c);
// Appends the UTF-8 encoding of byte b's glyph.
void append_glyph_utf8(std::string& out, uint8_t b);
// For a terminal that is not in UTF-8: the letter of byte b's glyph in the VT100
// line-drawing set (curses' alternate character set), or 0 when it has none.
char cp437_line_drawing(uint8_t b);
// For a console that is not in UTF-8: byte b itself when it is printable ASCII,
// else a plain stand-in for its glyph ("+", "-", "|", "#"), else "?".
char cp437_ascii(uint8_t b);
