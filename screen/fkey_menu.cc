#include "screen/fkey_menu.h"

#include <cstdio>
#include <string_view>

#include "config/fkey_table.h"
#include "config/settings.h"
#include "kit/entry_field.h"
#include "kit/keys.h"
#include "kit/menu.h"
#include "kit/mouse.h"
#include "kit/platform.h"
#include "screen/key_file_save.h"
#include "screen/layout.h"
#include "screen/popup.h"
#include "screen/prompt.h"
#include "wait/wait.h"

namespace {
// Identifiers as the menu returns them; choice = id - 10, Exit 0.
constexpr MenuItem ITEMS[] = {
    {" F2 through F10             ", 11, 1},
    {" ALT F1 through ALT F10     ", 12, 1},
    {" CTRL F1 through CTRL F10   ", 13, 1},
    {" SHIFT F1 through SHIFT F10 ", 14, 1},
    {" Load new function key file ", 15, 1},
    {" Save function keys to file ", 16, 15},  // k: S is the SHIFT set's
    {" Exit                       ", 17, 1},
};
constexpr int EXIT_ID = 17;

constexpr int FIELD_CHARS = 77;
constexpr const char* SET_LABELS[4] = {"F%d", "ALT F%d", "CTRL F%d", "SHIFT F%d"};

// 0 to leave, 1-4 a set, 5 load, 6 save.
int menu_choice(Platform& platform, Settings& settings, MenuRunner& menus, LayoutWindows& windows, Waiter& wait_loop) {
  Menu menu{ITEMS, Rect{0, 0, 30, 8},
            MenuColours{make_attr(settings.MENUFG, settings.MENUBG), make_attr(settings.MENUSELFG, settings.MENUSELBG),
                        make_attr(settings.MENUFIRSTFG, settings.MENUFIRSTBG),
                        make_attr(settings.MENUBDRFG, settings.MENUBDRBG)}};
  if (mouse_present(platform)) {
    menu.bar_title = " Function Keys ";
    menu.bar = Rect{0, 0, 16, 2};
    menu.list = Rect{0, 3, 30, 11};
  }
  const int id = menus.run_menu(menu, wait_loop.idle_keys());
  if (id == MENU_NO_WINDOW) windows.window_error_notice();
  if (id < 0 || id == EXIT_ID) return 0;
  return id - 10;
}

// A definition as the editor shows it: up to its first line end.
std::string without_line_end(std::string_view text) { return std::string(text.substr(0, text.find_first_of("\r\n"))); }
}  // namespace

void FkeyMenu::run() {
  for (;;) {
    const int choice = menu_choice(platform, settings, menus, windows, wait_loop);
    if (choice == 0) return;
    if (choice <= 4) {
      edit_fkey_table(choice);
      continue;
    }
    const std::string name = ask_fkey_filename();
    if (name.empty()) continue;
    if (choice == 5)
      key_file_save.load_function_keys(name);
    else
      key_file_save.save_function_keys(name);
  }
}

void FkeyMenu::edit_fkey_table(int set) {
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

std::string FkeyMenu::ask_fkey_filename() {
  OwnedWindow prompt = prompts.open_prompt({14, 7, 67, 11});
  if (!prompt.ok()) {
    windows.window_error_notice();
    return {};
  }
  const WindowId w = prompt.id();
  std::string name = fkeys.fkey_file_name()[0] ? fkeys.fkey_file_name() : START_KEY_FILE;
  platform.window_kit().put(w, "Please enter the f-key filename now (ESC to abort)");
  platform.window_kit().goto_xy(w, 0, 1);
  platform.window_kit().put(w, " ");
  const int end = prompts.edit_file_name(w, name);
  // A click beside the field abandons it as ESC does: nothing is loaded or saved.
  if (end == keys::ESC || end == FIELD_CLICKED_OUTSIDE) return {};
  return name;
}
