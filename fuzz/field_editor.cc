// The entry field's editor over any field shape, mask and keys. Beyond
// surviving it: the text never outgrows the field, a '#' place never holds
// anything but a digit whatever the key (typing, insert, Backspace, Del), the
// cursor stays on the text or just after it and inside the view, the view
// shows as many columns as it has, and only an ending key (or Enter from the
// last place) ends the editing.
#include <cstdint>
#include <string>

#include "kit/entry_field.h"
#include "kit/keys.h"

namespace {
constexpr int KEYS[] = {keys::LEFT, keys::RIGHT, keys::HOME, keys::END, keys::INS, KEY_CLEAR_FIELD,
                        keys::BACKSPACE, keys::DEL, keys::ENTER, keys::ESC, keys::TAB, keys::UP,
                        keys::DOWN, keys::PGUP, keys::PGDN, keys::F(2), 0x7F, 0x01, keys::UNKNOWN};
constexpr int KEY_COUNT = sizeof KEYS / sizeof KEYS[0];

char mask_at(const std::string& mask, size_t pos) { return mask.empty() ? '*' : mask[std::min(pos, mask.size() - 1)]; }

bool is_ending(int key) {
  return key == keys::ENTER || key == keys::ESC || key == keys::TAB || key == keys::UP || key == keys::DOWN ||
         key == keys::PGUP || key == keys::PGDN;
}

void check(const FieldEditor& e, const EntryField& f, const std::string& mask) {
  const std::string& text = e.text();
  if (static_cast<int>(text.size()) > f.length) __builtin_trap();
  for (size_t i = 0; i < text.size(); ++i)
    if (mask_at(mask, i) == '#' && (text[i] < '0' || text[i] > '9')) __builtin_trap();
  const int last = std::min(static_cast<int>(text.size()), f.length - 1);
  if (e.cursor() < 0 || e.cursor() > last) __builtin_trap();
  if (e.view() < 1 || e.view() > f.length) __builtin_trap();
  if (e.offset() < 0 || e.cursor() < e.offset() || e.cursor() >= e.offset() + e.view()) __builtin_trap();
  if (static_cast<int>(e.shown().size()) != e.view()) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  EntryField field;
  field.length = 1 + data[0] % 40;
  field.view = data[1] % (field.length + 2);
  field.clear_on_first_char = data[2] & 1;
  field.end_at_last_position = data[2] & 2;
  // Up to five mask places of 'L', '*' and '#'.
  std::string mask;
  const int places = (data[2] >> 2) % 6;
  for (int i = 0; i < places; ++i) mask += "L*#"[(data[3] >> (i % 4 * 2)) % 3];
  field.mask = mask;

  // The text the field starts from, as a caller hands it over: fitting the mask.
  size_t at = 4;
  std::string text;
  const size_t start_length = at < size ? data[at++] % (field.length + 1) : 0;
  while (text.size() < start_length && at < size) {
    const char c = static_cast<char>(data[at++]);
    text += mask_at(mask, text.size()) == '#' ? static_cast<char>('0' + static_cast<unsigned char>(c) % 10) : c;
  }

  FieldEditor editor(field, text);
  check(editor, field, mask);
  while (at < size) {
    const uint8_t b = data[at++];
    // Half the bytes are characters, the rest the editing and ending keys.
    const int key = b < 0x80 ? (b < 0x20 ? '0' + b % 10 : b) : b < 0xC0 ? KEYS[b % KEY_COUNT] : b;
    const int before = editor.cursor();
    const int end = editor.key(key);
    if (end != 0) {
      if (end != key && !(end == keys::ENTER && field.end_at_last_position && before == field.length - 1))
        __builtin_trap();
      if (end == key && !is_ending(key)) __builtin_trap();
    } else if (is_ending(key)) {
      __builtin_trap();
    }
    check(editor, field, mask);
  }
  return 0;
}
