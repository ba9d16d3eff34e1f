#include "kit/key_decoder.h"

#include <algorithm>

#include "kit/cp437.h"
#include "kit/keys.h"

namespace {
// No key sends a longer CSI; anything longer is noise to be swallowed whole.
constexpr size_t MAX_SEQUENCE = 32;

bool digits_only(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A byte that is a key by itself when no sequence is under way.
bool plain_key(uint8_t b) { return b < 0x80 && b != 0x1B && b != 0x7F && b != 0x08; }

bool is_letter(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
bool is_digit(uint8_t b) { return b >= '0' && b <= '9'; }

// F-key n (1-10) with an xterm modifier parameter: 1 none, 2 shift, 3 alt, 5 ctrl.
int fkey(int n, int modifier) {
  switch (modifier) {
    case 1: return keys::F(n);
    case 2: return keys::SHIFT_F(n);
    case 3: return keys::ALT_F(n);
    case 5: return keys::CTRL_F(n);
    default: return keys::UNKNOWN;
  }
}

// Cursor-block finals shared by CSI and SS3.
int cursor_key(char final) {
  switch (final) {
    case 'A': return keys::UP;
    case 'B': return keys::DOWN;
    case 'C': return keys::RIGHT;
    case 'D': return keys::LEFT;
    case 'H': return keys::HOME;
    case 'F': return keys::END;
    default: return -1;
  }
}

// CSI n ~ : the editing block and the F-keys of the vt220 numbering.
int tilde_key(int n, int modifier) {
  if (n >= 11 && n <= 15) return fkey(n - 10, modifier);
  if (n >= 17 && n <= 21) return fkey(n - 11, modifier);
  if (modifier != 1) return keys::UNKNOWN;
  switch (n) {
    case 1: case 7: return keys::HOME;
    case 2: return keys::INS;
    case 3: return keys::DEL;
    case 4: case 8: return keys::END;
    case 5: return keys::PGUP;
    case 6: return keys::PGDN;
    // The Linux console's kf13-kf20.
    case 25: return keys::SHIFT_F(1);
    case 26: return keys::SHIFT_F(2);
    case 28: return keys::SHIFT_F(3);
    case 29: return keys::SHIFT_F(4);
    case 31: return keys::SHIFT_F(5);
    case 32: return keys::SHIFT_F(6);
    case 33: return keys::SHIFT_F(7);
    case 34: return keys::SHIFT_F(8);
    default: return keys::UNKNOWN;  // F11, F12 and the rest
  }
}

// SS3 finals of the keypad in application mode, back to what the key shows.
int keypad_key(char final) {
  if (final == 'M') return keys::ENTER;
  if (final == 'X') return '=';
  if (final >= 'p' && final <= 'y') return '0' + (final - 'p');
  constexpr std::string_view ops = "*+,-./";  // j..o
  if (final >= 'j' && final <= 'o') return ops[final - 'j'];
  return -1;
}

// Up to two numeric parameters; false for anything else (private markers,
// intermediates, a third parameter).
bool parse_params(std::string_view text, int out[2], int& count) {
  count = 0;
  out[0] = out[1] = -1;  // -1: left out, take the default
  if (text.empty()) return true;
  int value = -1;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 9999) return false;
    } else if (c == ';') {
      if (count == 1) return false;
      out[count++] = value;
      value = -1;
    } else {
      return false;
    }
  }
  out[count++] = value;
  return true;
}

// No key: a mouse report of something other than a left-button press.
constexpr int NO_KEY = -1;

// Button byte of a report (X10 minus 32, or the SGR number): the low two bits
// the button (3: released), 32 motion, 64 the wheel; 4, 8, 16 the modifiers.
bool left_press(int button) { return (button & (3 | 32 | 64 | 128)) == 0; }

// SGR report, "ESC [ < button ; column ; row M" (m when released), 1-based.
int decode_sgr_mouse(std::string_view seq) {
  int v[3] = {0, 0, 0};
  int count = 0;
  bool digit = false;
  for (char c : seq.substr(3, seq.size() - 4)) {
    if (c >= '0' && c <= '9') {
      if (count == 3) return keys::UNKNOWN;
      v[count] = v[count] * 10 + (c - '0');
      if (v[count] > 9999) return keys::UNKNOWN;
      digit = true;
    } else if (c == ';' && digit && count < 2) {
      ++count;
      digit = false;
    } else {
      return keys::UNKNOWN;
    }
  }
  if (count != 2 || !digit || v[1] < 1 || v[2] < 1) return keys::UNKNOWN;
  if (seq.back() != 'M' || !left_press(v[0])) return NO_KEY;
  return keys::mouse(v[1] - 1, v[2] - 1);
}

// X10 report, "ESC [ M" and three bytes, each value + 32, places 1-based.
int decode_x10_mouse(std::string_view seq) {
  const int button = static_cast<uint8_t>(seq[3]) - 32;
  const int col = static_cast<uint8_t>(seq[4]) - 33;
  const int row = static_cast<uint8_t>(seq[5]) - 33;
  if (button < 0 || col < 0 || row < 0) return keys::UNKNOWN;
  return left_press(button) ? keys::mouse(col, row) : NO_KEY;
}

int decode(std::string_view seq) {
  const bool csi = seq[1] == '[';
  if (csi && seq[2] == '<' && (seq.back() == 'M' || seq.back() == 'm')) return decode_sgr_mouse(seq);
  const char final = seq.back();
  int p[2];
  int count;
  if (!parse_params(seq.substr(2, seq.size() - 3), p, count)) return keys::UNKNOWN;
  if (csi) {
    const int n = p[0];
    const int modifier = count == 2 ? (p[1] < 0 ? 1 : p[1]) : 1;
    if (final == '~') return n < 0 ? keys::UNKNOWN : tilde_key(n, modifier);
    // rxvt marks CTRL with ^ and SHIFT with $ in place of the ~.
    if ((final == '^' || final == '$') && count == 1 && n >= 0) return tilde_key(n, final == '^' ? 5 : 2);
    if (n > 1) return keys::UNKNOWN;
    if (final >= 'P' && final <= 'S') return fkey(final - 'P' + 1, modifier);
    if (modifier != 1) return keys::UNKNOWN;  // modified cursor keys
    if (final == 'Z') return count == 0 ? keys::SHIFT_TAB : keys::UNKNOWN;
    int key = cursor_key(final);
    return key < 0 ? keys::UNKNOWN : key;
  }
  // SS3, with the modifier alone ("ESC O 2 P") or after a 1 ("ESC O 1;2 P").
  int modifier = 1;
  if (count == 1) modifier = p[0];
  if (count == 2) {
    if (p[0] > 1) return keys::UNKNOWN;
    modifier = p[1];
  }
  if (modifier < 0) modifier = 1;
  if (final >= 'P' && final <= 'S') return fkey(final - 'P' + 1, modifier);
  if (modifier != 1) return keys::UNKNOWN;
  int key = cursor_key(final);
  if (key < 0 && count == 0) key = keypad_key(final);
  return key < 0 ? keys::UNKNOWN : key;
}
}  // namespace

void KeyDecoder::feed(uint8_t byte, int64_t now_ms) {
  expire(now_ms);
  last_ms_ = now_ms;
  step(byte);
}

void KeyDecoder::feed(std::string_view bytes, int64_t now_ms) {
  if (bytes.empty()) return;
  expire(now_ms);
  last_ms_ = now_ms;
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    // A paste is mostly plain text: each such byte is its own key.
    if (state_ == State::GROUND) {
      for (uint8_t b; i < n && plain_key((b = static_cast<uint8_t>(bytes[i]))); ++i) emit(b);
      if (i == n) break;
    }
    step(static_cast<uint8_t>(bytes[i++]));
  }
}

void KeyDecoder::expire(int64_t now_ms) {
  if (state_ != State::GROUND && now_ms - last_ms_ >= ESC_DELAY_MS) resolve_timeout();
}

int KeyDecoder::take_key() {
  if (keys_.empty()) return -1;
  int key = keys_.front();
  keys_.pop_front();
  return key;
}

int KeyDecoder::pending_timeout_ms(int64_t now_ms) const {
  if (state_ == State::GROUND) return -1;
  return static_cast<int>(std::max<int64_t>(0, last_ms_ + ESC_DELAY_MS - now_ms));
}

void KeyDecoder::start(uint8_t b) {
  reset();
  if (b == 0x1B) {
    state_ = State::ESC;
    seq_.assign(1, '\x1b');
    return;
  }
  if (b == 0x7F || b == 0x08) return emit(keys::BACKSPACE);
  if (b < 0x80) return emit(b);
  if (eight_bit_meta_) {
    // As ESC and the letter would be; Meta with anything else has no use here.
    const uint8_t low = b & 0x7F;
    if (is_digit(low)) return emit(keys::ALT_DIGIT(static_cast<char>(low)));
    return emit(is_letter(low) ? keys::ALT(static_cast<char>(low)) : keys::UNKNOWN);
  }
  utf8_min_ = 0x80;
  utf8_max_ = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    utf8_left_ = 1;
    utf8_cp_ = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    utf8_left_ = 2;
    utf8_cp_ = b & 0x0F;
    if (b == 0xE0) utf8_min_ = 0xA0;  // overlong
    if (b == 0xED) utf8_max_ = 0x9F;  // surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    utf8_left_ = 3;
    utf8_cp_ = b & 0x07;
    if (b == 0xF0) utf8_min_ = 0x90;  // overlong
    if (b == 0xF4) utf8_max_ = 0x8F;  // beyond U+10FFFF
  } else {
    return emit(keys::UNKNOWN);  // a continuation or a lead no text uses
  }
  state_ = State::UTF8;
  seq_.assign(1, static_cast<char>(b));
}

void KeyDecoder::step(uint8_t b) {
  switch (state_) {
    case State::GROUND:
      start(b);
      return;
    case State::ESC:
      if (b == '[') {
        state_ = State::CSI;
        seq_ += '[';
      } else if (b == 'O') {
        state_ = State::SS3;
        seq_ += 'O';
      } else if (b == 0x1B) {
        emit(keys::ESC);  // and the second one starts afresh
      } else if (is_letter(b)) {
        emit(keys::ALT(static_cast<char>(b)));
        reset();
      } else if (is_digit(b)) {
        emit(keys::ALT_DIGIT(static_cast<char>(b)));
        reset();
      } else if (b >= 0x20 && b < 0x7F) {
        emit(keys::UNKNOWN);
        reset();
      } else {
        emit(keys::ESC);
        start(b);
      }
      return;
    case State::CSI:
      if (seq_.size() == 2 && b == '[') {
        state_ = State::LINUX_F;
        seq_ += '[';
      } else if (seq_.size() == 2 && b == 'M') {
        state_ = State::X10_MOUSE;  // no key sends CSI M: three raw bytes follow
        seq_ += 'M';
      } else if (b == '$' && seq_.size() > 2 && !overlong_ && digits_only(seq_.substr(2))) {
        seq_ += '$';  // rxvt's SHIFT F-keys end here
        finish_sequence();
      } else if (b >= 0x20 && b <= 0x3F) {
        if (seq_.size() < MAX_SEQUENCE) seq_ += static_cast<char>(b);
        else overlong_ = true;
      } else if (b >= 0x40 && b <= 0x7E) {
        seq_ += static_cast<char>(b);
        finish_sequence();
      } else {
        // Broken off by a byte no sequence holds: drop what came, keep the byte.
        emit(keys::UNKNOWN);
        overlong_ = false;
        start(b);
      }
      return;
    case State::SS3:
      if (b >= 0x30 && b <= 0x3F) {
        if (seq_.size() < MAX_SEQUENCE) seq_ += static_cast<char>(b);
        else overlong_ = true;
      } else if (b >= 0x40 && b <= 0x7E) {
        seq_ += static_cast<char>(b);
        finish_sequence();
      } else {
        // ESC O on its own was ALT-O.
        emit(seq_.size() == 2 ? keys::ALT('O') : keys::UNKNOWN);
        overlong_ = false;
        start(b);
      }
      return;
    case State::LINUX_F:
      if (b >= 'A' && b <= 'E') {
        emit(keys::F(b - 'A' + 1));
        reset();
      } else if (b >= 0x20 && b <= 0x7E) {
        emit(keys::UNKNOWN);
        reset();
      } else {
        emit(keys::UNKNOWN);
        start(b);
      }
      return;
    case State::X10_MOUSE:
      seq_ += static_cast<char>(b);
      if (seq_.size() == 6) {
        if (int key = decode_x10_mouse(seq_); key != NO_KEY) emit(key);
        reset();
      }
      return;
    case State::UTF8:
      if (b >= utf8_min_ && b <= utf8_max_) {
        seq_ += static_cast<char>(b);
        utf8_cp_ = (utf8_cp_ << 6) | (b & 0x3F);
        utf8_min_ = 0x80;
        utf8_max_ = 0xBF;
        if (--utf8_left_ == 0) {
          // A glyph of the PC set types as its byte; anything else (a glyph
          // that stands for a control byte too) as the character itself.
          int pc = cp437_byte(utf8_cp_);
          emit(pc >= 0x80 ? pc : keys::character(utf8_cp_));
          reset();
        }
      } else {
        for (size_t i = 0; i < seq_.size(); ++i) emit(keys::UNKNOWN);
        start(b);
      }
      return;
  }
}

void KeyDecoder::finish_sequence() {
  const int key = overlong_ ? keys::UNKNOWN : decode(seq_);
  if (key != NO_KEY) emit(key);
  overlong_ = false;
  reset();
}

void KeyDecoder::resolve_timeout() {
  switch (state_) {
    case State::GROUND:
      return;
    case State::ESC:
      emit(keys::ESC);
      break;
    case State::SS3:
      emit(seq_.size() == 2 ? keys::ALT('O') : keys::UNKNOWN);
      break;
    case State::CSI:
    case State::LINUX_F:
    case State::X10_MOUSE:
      emit(keys::UNKNOWN);
      break;
    case State::UTF8:
      for (size_t i = 0; i < seq_.size(); ++i) emit(keys::UNKNOWN);
      break;
  }
  overlong_ = false;
  reset();
}
