#include "screen/fkey_editor.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "config/fkey_table.h"
#include "config/settings.h"
#include "kit/entry_field.h"
#include "kit/keys.h"
#include "kit/mouse.h"
#include "kit/platform.h"
#include "screen/layout.h"
#include "screen/popup.h"
#include "wait/wait.h"

namespace {
constexpr int FIELD_CHARS = 77;
constexpr const char* SET_LABELS[4] = {"F%d", "ALT F%d", "CTRL F%d", "SHIFT F%d"};

// A definition as the editor shows it: up to its first line end.
std::string without_line_end(std::string_view text) { return std::string(text.substr(0, text.find_first_of("\r\n"))); }
}  // namespace

void FkeyEditor::edit(int set) {
  if (set < 1 || set > 4) return;
  const KeyModifier modifier = static_cast<KeyModifier>(set - 1);
  const bool plain = modifier == KeyModifier::PLAIN;
  const int first = plain ? 1 : 0;  // plain F1 is the help key
  std::string copies[FKEYS];
  for (int k = 0; k < FKEYS; ++k) copies[k] = without_line_end(fkeys.fkey_definition(modifier, k + 1));
  if (plain) copies[0] = "RESERVED";

  OwnedWindow form = popups.open_form_window("< Pelmor Function Keys >");
  if (!form.ok()) {
    windows.window_error_notice();
    return;
  }
  const WindowId w = form.id();
  MouseClicks clicks(platform);
  Screen& s = platform.window_kit();
  const Attr key_attr = make_attr(settings.ENTRYKEY, settings.ENTRYBG);
  const Attr field_attr = make_attr(settings.ENTRYFG, settings.ENTRYBG);
  for (int k = 0; k < FKEYS; ++k) {
    char label[16];
    snprintf(label, sizeof label, SET_LABELS[set - 1], k + 1);
    s.set_attr(w, key_attr);
    s.put_at(w, 1, 2 * k, label);
    s.set_attr(w, field_attr);
    const bool reserved = k < first;
    s.put_at(w, 0, 2 * k + 1, std::string(FIELD_CHARS, reserved ? ' ' : FILL_SHADE));
    s.put_at(w, 0, 2 * k + 1, std::string_view(copies[k]).substr(0, FIELD_CHARS));
  }
  s.set_attr(w, make_attr(settings.ENTRYMSG, settings.ENTRYBG));
  const std::string current = fkeys.fkey_file_name()[0] ? fkeys.fkey_file_name() : "(unnamed)";
  s.put_centered(w, 21, "CURRENT FILE:  " + current);
  s.put_centered(w, 22, "Press PgDn when you're done, or ESC to abort");
  s.set_attr(w, key_attr);

  EntryField field;
  field.window = w;
  field.length = FIELD_CHARS;
  field.mask = "*";
  field.fill = FILL_SHADE;
  field.attr = field_attr;
  for (int k = first;;) {
    field.row = 2 * k + 1;
    std::string text = copies[k];
    const int end = edit_field(platform, field, text, wait_loop.idle_keys());
    if (end == keys::ESC || end == FIELD_CLICKED_OUTSIDE) return;
    copies[k] = text;
    if (end == keys::PGDN || end == keys::PGUP || (end == keys::ENTER && k == FKEYS - 1)) break;
    if (end == keys::ENTER || end == keys::DOWN)
      k = k == FKEYS - 1 ? first : k + 1;
    else if (end == keys::UP)
      k = k == first ? FKEYS - 1 : k - 1;
    // Tab: the same field again.
  }
  for (int k = first; k < FKEYS; ++k) fkeys.set_fkey_definition(modifier, k + 1, copies[k]);
}
