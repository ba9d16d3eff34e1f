#include "screen/fkey_menu.h"

#include <string>

#include "config/settings.h"
#include "kit/menu.h"
#include "kit/mouse.h"
#include "kit/platform.h"
#include "screen/fkey_editor.h"
#include "screen/key_file_save.h"
#include "screen/layout.h"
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
}  // namespace

int FkeyMenu::menu_choice() {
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

void FkeyMenu::run() {
  for (;;) {
    const int choice = menu_choice();
    if (choice == 0) return;
    if (choice <= 4) {
      editor.edit(choice);
      continue;
    }
    const std::string name = key_file_save.ask_file_name();
    if (name.empty()) continue;
    if (choice == 5)
      key_file_save.load_function_keys(name);
    else
      key_file_save.save_function_keys(name);
  }
}
