// Received bytes read as text: UTF-8 where they form it, the PC glyph of the
// byte where they do not, and ISO 8859-1. Pure, so that the window, the
// viewer and the line breaks all read a line the same way.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/screen.h"

// What a byte or a sequence shows as: its byte's PC glyph, or a character.
struct Glyph {
  bool is_text;   // false: `byte` as its PC glyph
  uint8_t byte;
  char32_t code;  // the character, when is_text
};

// Columns a character takes: 0 for a combining mark (it goes on the one
// before), 2 for a wide one (East Asian wide and full-width), else 1.
int char_columns(char32_t code);

// UTF-8 a byte at a time: a sequence cut between two reads is finished by
// the next. A byte that starts no valid sequence, or one that breaks the
// sequence begun, shows as its PC glyph (the bytes held before it too); so
// does every byte of a sequence for a C1 control (U+0080-U+009F), which stays
// inert as the control bytes do.
class Utf8Decoder {
 public:
  // Takes b; calls out(Glyph) for each glyph now settled, in order.
  template <typename Out>
  void feed(uint8_t b, Out&& out) {
    if (held_ == 0) {
      if (b < 0x80) return out(Glyph{false, b, 0});
      if (!start(b)) return out(Glyph{false, b, 0});
      return;
    }
    if (b < min_ || b > max_) {
      flush(out);
      return feed(b, out);
    }
    bytes_[held_++] = b;
    code_ = code_ << 6 | (b & 0x3F);
    min_ = 0x80;
    max_ = 0xBF;
    if (held_ < need_) return;
    const char32_t code = code_;
    if (code >= 0x80 && code < 0xA0) return flush(out);
    held_ = 0;
    out(Glyph{true, 0, code});
  }
  // Bytes of a sequence begun and not finished.
  int held() const { return held_; }
  // Those bytes as their PC glyphs, the decoder empty after.
  template <typename Out>
  void flush(Out&& out) {
    const int n = held_;
    held_ = 0;
    for (int i = 0; i < n; ++i) out(Glyph{false, bytes_[i], 0});
  }
  void reset() { held_ = 0; }

 private:
  bool start(uint8_t b);

  uint8_t bytes_[4] = {};
  int held_ = 0;
  int need_ = 0;
  char32_t code_ = 0;
  uint8_t min_ = 0x80, max_ = 0xBF;  // the next byte's valid range
};

// What byte b of a LATIN1 text shows as: the control bytes (C0, DEL, C1) as
// their PC glyphs, inert; the rest its ISO 8859-1 character.
inline Glyph latin1_glyph(uint8_t b) {
  if (b < 0xA0) return Glyph{false, b, 0};
  return Glyph{true, 0, static_cast<char32_t>(b)};
}

// How many bytes text begins with that are ASCII (below 0x80), eight at a time.
inline size_t ascii_prefix(std::string_view text) {
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    __builtin_memcpy(&word, text.data() + i, 8);
    if (word & 0x8080808080808080ull) break;
  }
  while (i < text.size() && static_cast<uint8_t>(text[i]) < 0x80) ++i;
  return i;
}

// The longest start of text that takes at most `columns` columns as charset
// shows it, and how many columns that is. A sequence left unfinished at the
// end counts nothing: the next text finishes it.
struct Fit {
  size_t bytes;
  int columns;
};
Fit fit_columns(std::string_view text, int columns, Charset charset);

// A line typed as PC bytes (what the keyboard gives), as it goes to the TNC
// in charset: UTF-8 or ISO 8859-1 for the glyphs of the upper half ('?'
// where 8859-1 has none), the bytes themselves in CP437.
std::string typed_text(std::string_view pc_bytes, Charset charset);
// A typed character the PC set lacks, as it goes to the TNC in charset: its
// UTF-8, its ISO 8859-1 byte; empty where the set has no byte for it.
std::string typed_char(char32_t code, Charset charset);
