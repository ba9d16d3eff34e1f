// Key codes as the program sees them: the ASCII (or PC character-set) code of a key
// that has one, otherwise its PC scan code + 0x100.
#pragma once

namespace keys {

constexpr int BACKSPACE = 8;
constexpr int TAB = 9;
constexpr int ENTER = 13;
constexpr int ESC = 27;

constexpr int EXTENDED = 0x100;
constexpr int extended(int scan) { return EXTENDED + scan; }
constexpr bool is_extended(int code) { return code >= EXTENDED; }
constexpr int scan_of(int code) { return code - EXTENDED; }

constexpr int HOME = 0x147;
constexpr int UP = 0x148;
constexpr int PGUP = 0x149;
constexpr int LEFT = 0x14B;
constexpr int RIGHT = 0x14D;
constexpr int END = 0x14F;
constexpr int DOWN = 0x150;
constexpr int PGDN = 0x151;
constexpr int INS = 0x152;
constexpr int DEL = 0x153;
constexpr int SHIFT_TAB = 0x10F;

// Function keys 1-10 by modifier, as PC scan codes.
constexpr int F1_SCAN = 0x3B;        // F1-F10: 0x3B-0x44
constexpr int SHIFT_F1_SCAN = 0x54;  // 0x54-0x5D
constexpr int CTRL_F1_SCAN = 0x5E;   // 0x5E-0x67
constexpr int ALT_F1_SCAN = 0x68;    // 0x68-0x71
constexpr int F(int n) { return extended(F1_SCAN + n - 1); }
constexpr int SHIFT_F(int n) { return extended(SHIFT_F1_SCAN + n - 1); }
constexpr int CTRL_F(int n) { return extended(CTRL_F1_SCAN + n - 1); }
constexpr int ALT_F(int n) { return extended(ALT_F1_SCAN + n - 1); }

// Scan code of ALT+letter ('A'..'Z' or 'a'..'z'), 0 for anything else.
constexpr int alt_scan(char letter) {
  constexpr unsigned char table[26] = {
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return 0;
  return table[letter - 'A'];
}
constexpr int ALT(char letter) { return extended(alt_scan(letter)); }

// ALT with a digit of the top row: ALT-1 to ALT-9 are 0x78-0x80, ALT-0 0x81;
// 0 for anything but a digit.
constexpr int alt_digit_scan(char digit) {
  if (digit < '0' || digit > '9') return 0;
  return digit == '0' ? 0x81 : 0x78 + (digit - '1');
}
constexpr int ALT_DIGIT(char digit) { return extended(alt_digit_scan(digit)); }

// A key the terminal sent that has no PC equivalent (an unknown escape sequence,
// a character outside the PC character set). Its scan code is in no table, so
// whoever reads it treats it as an unknown extended key.
constexpr int UNKNOWN = 0x1FF;

// A press of the left mouse button, at a screen column and row (0-based), as
// the terminal reports it while mouse reporting is on. Above every key code:
// nothing that reads keys mistakes it for a character or a scan code it knows.
constexpr int MOUSE = 0x10000;
constexpr int mouse(int col, int row) {
  auto place = [](int n) { return n < 0 ? 0 : n > 0xFF ? 0xFF : n; };  // far off stays far off
  return MOUSE + (place(row) << 8) + place(col);
}
constexpr bool is_mouse(int code) { return code >= MOUSE && code < MOUSE + 0x10000; }
constexpr int mouse_col(int code) { return code & 0xFF; }
constexpr int mouse_row(int code) { return (code >> 8) & 0xFF; }

// A typed character the PC character set lacks (a Unicode code point): a
// UTF-8 or ISO 8859-1 line can still carry it. Above the mouse's codes; a
// reader that knows only PC keys sees an unknown extended key.
constexpr int CHARACTER = 0x200000;
constexpr int character(char32_t code) { return CHARACTER + static_cast<int>(code); }
constexpr bool is_character(int code) { return code >= CHARACTER && code <= CHARACTER + 0x10FFFF; }
constexpr char32_t character_of(int code) { return static_cast<char32_t>(code - CHARACTER); }

}  // namespace keys
