/*
 * Turns bytes of the PC character set into glyphs and back through one table of 256 entries,
 * indexed by byte, and prepares the glyphs for terminals of different kinds. UTF-8 output goes
 * from the table through append_utf8; output without UTF-8 gets a line-drawing letter or a plain
 * ASCII character, and the ASCII choice is made from that letter. The functions keep no state, so
 * they can be called in any order.
 */
#include "kit/cp437.h"

namespace {
// Glyphs of the PC character set. 0x00 is drawn as a blank and 0xFF as a
// no-break space, as the text screen shows them.
constexpr char32_t GLYPHS[256] = {
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};
}  // namespace

char32_t cp437_glyph(uint8_t b) { return GLYPHS[b]; }

// Printable ASCII answers as itself without a search; other code points are looked up backwards in
// the table, so é, the third entry of the upper half, gives 0x82. The first match wins, which is
// the only one as long as no glyph stands twice there.
int cp437_byte(char32_t cp) {
  // 0x7F is left out: as a typed character it is a control code, so it falls through to -1.
  if (cp >= 0x20 && cp < 0x7F) return static_cast<int>(cp);
  // Only the upper half: a typed ☺ must not become a control character.
  for (int b = 0x80; b < 0x100; ++b)
    if (GLYPHS[b] == cp) return b;
  return -1;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // é, U+00E9, splits into 3 and 0x29 and goes out as C3 A9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // No glyph in the table is this high; the branch serves other code points handed to
    // append_utf8.
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void append_glyph_utf8(std::string& out, uint8_t b) { append_utf8(out, GLYPHS[b]); }

char cp437_line_drawing(uint8_t b) {
  // Double and mixed lines become single ones: the set has no others.
  switch (b) {
    case 0xB3: case 0xBA: return 'x';
    case 0xC4: case 0xCD: return 'q';
    case 0xB4: case 0xB5: case 0xB6: case 0xB9: return 'u';
    case 0xB7: case 0xB8: case 0xBB: case 0xBF: return 'k';
    case 0xBC: case 0xBD: case 0xBE: case 0xD9: return 'j';
    case 0xC0: case 0xC8: case 0xD3: case 0xD4: return 'm';
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return 'v';
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return 'w';
    case 0xC3: case 0xC6: case 0xC7: case 0xCC: return 't';
    case 0xC5: case 0xCE: case 0xD7: case 0xD8: return 'n';
    case 0xC9: case 0xD5: case 0xD6: case 0xDA: return 'l';
    case 0xB0: return 'h';
    case 0xB1: case 0xB2: return 'a';
    case 0xDB: return '0';
    case 0x04: return '`';
    case 0xF8: return 'f';
    case 0xF1: return 'g';
    case 0xF3: return 'y';
    case 0xF2: return 'z';
    case 0xE3: return '{';
    case 0xF9: case 0xFA: return '~';
    default: return 0;
  }
}

char cp437_ascii(uint8_t b) {
  if (b >= 0x20 && b < 0x7F) return static_cast<char>(b);
  // Both are blank in the table and would otherwise end as '?'.
  if (b == 0x00 || b == 0xFF) return ' ';
  // The line-drawing letter already sorts the glyphs by shape, so 0xC9 becomes 'l' and then '+'.
  // Letters without a case here, such as 'f' for 0xF8, end as '?'.
  switch (cp437_line_drawing(b)) {
    case 'x': return '|';
    case 'q': return '-';
    case 'j': case 'k': case 'l': case 'm': case 'n': case 't': case 'u': case 'v': case 'w': return '+';
    case 'h': case 'a': case '0': return '#';
    default: return '?';
  }
}
