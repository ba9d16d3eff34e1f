// The function-key table: a definition for each of F1-F10 in the plain, ALT,
// CTRL and SHIFT sets, and the key files it is loaded from and saved to.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "config/text_file.h"

struct FkeyTable;

// Which set a key belongs to; the main loop numbers them the same way.
enum class KeyModifier : int16_t { PLAIN = 0, ALT = 1, CTRL = 2, SHIFT = 3 };

constexpr int FKEY_SETS = 4;
constexpr int FKEYS = 10;
constexpr int FKEY_CHARS = 79;           // a definition's length at most
constexpr const char* START_KEY_FILE = "pelmor.key";
// A key file is read no further: its 39 definitions with their KEY lines take
// some 4 kB, so what goes on past this is no key file.
constexpr size_t KEY_FILE_BYTES = 64 * 1024;

struct FkeyTable {
  // [modifier][key - 1]; empty: not defined. Plain F1 is the help key: never
  // executed, never saved.
  char entries[FKEY_SETS][FKEYS][FKEY_CHARS + 1] = {};
  // The key file last loaded or saved, never cut: it is offered for the next
  // save. Empty when none.
  std::string file_name;
};

// The modifier and key (1-10) a KEY line names: key is 0 when it names none,
// -1 when the line is no KEY line at all (to be ignored).
struct KeyLine {
  KeyModifier modifier = KeyModifier::PLAIN;
  int key = -1;
};
KeyLine parse_key_line(std::string_view line);

// Fills table from a key file's lines: every entry emptied first, then each
// KEY line's definition (the line after it, taken raw) stored in its entry.
// Any bytes at all are safe.
void load_fkey_lines(TextReader& reader, FkeyTable& table);
// What a load has for the operator: why the file did not open, or that it
// went on past KEY_FILE_BYTES (what came before is loaded).
struct KeyFileNote {
  OpenError error;
  bool too_large = false;
};

// The key file's text for table, line ends as "\n" (the file gets CR LF).
std::string fkey_file_text(const FkeyTable& table);
// Asked before an existing file is replaced; true lets the save go on.
using OverwriteQuestion = std::function<bool(std::string_view name)>;

class FkeyStore {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  explicit FkeyStore(FkeyTable& fkey_table) : fkey_table(fkey_table) {}
  // True when the file was read into the table, which it replaces with the
  // current key file name; false when it cannot be opened (only regular files are
  // read), the table and the name then as they were.
  bool load_fkey_file(std::string_view name, KeyFileNote& note);
  // The same, the note not wanted.
  bool load_fkey_file(std::string_view name);
  // The definition of key 1-10 of a set, as it arrived (a loaded one may end in
  // its line feed); empty when not defined or out of range.
  const char* fkey_definition(KeyModifier modifier, int key);
  // Replaces a definition, cut to 79 characters (at a NUL, too).
  void set_fkey_definition(KeyModifier modifier, int key, std::string_view text);
  const char* fkey_file_name();
  // True when the file was written; false when nothing was (overwrite refused:
  // reason empty) or the writing failed (reason: the system's words). A FIFO, a
  // directory or the like is refused with its reason, nothing asked.
  bool save_fkey_file(std::string_view name, const OverwriteQuestion& may_overwrite, std::string& reason);

 private:
  FkeyTable& fkey_table;
};
