// The function-key menu (ALT-K) over any keys and clicks: the menu, the editor
// of a key set and the key file prompts, run in a directory of its own. Beyond
// surviving it: the menu ends once ESC follows the keys, every window it made
// is gone, plain F1 stays the help key, every definition fits its entry, and
// without a key that stores (Enter, PgUp, PgDn) the table is what it was, even
// after saves and loads of key files, or empty after a load that failed.
#include "screen/fkey_menu.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "config/fkey_table.h"
#include "config/program.h"
#include "kit/entry_field.h"
#include "kit/keys.h"
#include "kit/platform.h"
#include "platform/temp_dir.h"
#include "screen/layout.h"
#include "session/session.h"
#include "tests/support/fake_program.h"

namespace {
constexpr int SPECIAL[] = {keys::UP, keys::DOWN, keys::HOME, keys::END, keys::ENTER, keys::ESC, keys::TAB,
                           keys::PGUP, keys::PGDN, keys::LEFT, keys::RIGHT, keys::INS, keys::DEL,
                           keys::BACKSPACE, KEY_CLEAR_FIELD, keys::F(1), keys::ALT('X'), keys::UNKNOWN};
constexpr int SPECIAL_COUNT = sizeof SPECIAL / sizeof SPECIAL[0];
constexpr size_t MAX_KEYS = 200;

bool stores(int key) { return key == keys::ENTER || key == keys::PGUP || key == keys::PGDN; }

std::string without_line_feed(const char* entry) {
  std::string s(entry);
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// The start table: some keys defined, some with a line end, some empty.
void fill_table(FkeyStore& fkeys) {
  for (int set = 0; set < FKEY_SETS; ++set)
    for (int k = 2; k <= FKEYS; k += set + 2) {
      std::string text = "def " + std::to_string(set) + "/" + std::to_string(k);
      if (k % 3 == 0) text += "\n";
      fkeys.set_fkey_definition(static_cast<KeyModifier>(set), k, text);
    }
}

TempDir& work_dir() {
  static TempDir dir;
  return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FakeProgram program;
  FakeClock& clock = program.clock;
  FakeKeyboard& keyboard = program.keyboard;
  FakeScreen& screen = program.screen;
  Session* session = program.session.get();
  const FkeyTable& fkey_table = session->fkey_table;
  session->program.window_mode = true;
  screen.mouse = data[0] & 1;
  session->windows.set_up();
  session->windows.initbar(CMDWIN);
  fill_table(session->fkeys);
  const FkeyTable before = fkey_table;
  const int open_count = screen.open_windows();

  // Keys: printable bytes are characters ('/' aside: names stay inside the
  // directory), control bytes the editing keys, bytes from 0x80 clicks on the
  // upper-left of the screen or characters of the PC set.
  bool stored = false;
  for (size_t i = 1; i < size && keyboard.pending() < MAX_KEYS; ++i) {
    const uint8_t b = data[i];
    int key = b;
    if (b < 0x20) key = SPECIAL[b % SPECIAL_COUNT];
    else if (b == '/' || b == 0x7F) key = '_';
    else if (b >= 0x80 && b < 0xA0) key = keys::mouse(b & 0x1F, (b * 7) % 13);
    stored |= stores(key);
    keyboard.type(key);
  }
  // Past the keys only ESC: a menu that asks for more still ends.
  int escapes = 0;
  clock.on_wait = [&](int64_t) {
    if (keyboard.pending()) return;
    if (++escapes > 50) __builtin_trap();  // ten ESCs end every level; fifty do not: it hangs
    keyboard.type(keys::ESC);
  };

  TempDir& dir = work_dir();
  if (!dir.ok()) __builtin_trap();
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path(), ignored))
    std::filesystem::remove_all(entry.path(), ignored);
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  session->fkey_menu.run();
  std::filesystem::current_path(home);
  clock.on_wait = nullptr;

  if (screen.open_windows() != open_count) __builtin_trap();
  if (strcmp(fkey_table.entries[0][0], before.entries[0][0]) != 0) __builtin_trap();
  bool kept = true, empty = true;
  for (int set = 0; set < FKEY_SETS; ++set)
    for (int k = 0; k < FKEYS; ++k) {
      const char* entry = fkey_table.entries[set][k];
      if (memchr(entry, '\0', FKEY_CHARS + 1) == nullptr) __builtin_trap();
      kept &= without_line_feed(entry) == without_line_feed(before.entries[set][k]);
      empty &= entry[0] == '\0';
    }
  if (!stored && !kept && !empty) __builtin_trap();
  session->windows.close_layout();
  return 0;
}
