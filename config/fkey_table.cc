#include "config/fkey_table.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "config/text_case.h"
#include "config/words.h"

namespace {
constexpr const char* SET_WORDS[FKEY_SETS] = {"", "ALT ", "CTRL ", "SHIFT "};

bool in_range(KeyModifier modifier, int key) {
  int m = static_cast<int>(modifier);
  return m >= 0 && m < FKEY_SETS && key >= 1 && key <= FKEYS;
}

// Up to the first NUL and at most size - 1 characters, the rest cleared.
void put_text(char* dst, size_t size, std::string_view text) {
  text = text.substr(0, std::min(text.find('\0'), size - 1));
  std::memcpy(dst, text.data(), text.size());
  std::memset(dst + text.size(), 0, size - text.size());
}

int key_number(std::string_view name) {
  if (same_ignoring_case(name, "F1")) return 1;
  for (char n = '2'; n <= '9'; ++n) {
    const char prefix[] = {'F', n, '\0'};
    if (starts_with_ignoring_case(name, prefix)) return n - '0';
  }
  if (starts_with_ignoring_case(name, "F10")) return 10;
  return 0;
}


// As DOS text mode writes a file: every line feed as CR LF.
bool write_text(FILE* file, std::string_view text) {
  for (char c : text) {
    if (c == '\n' && std::fputc('\r', file) == EOF) return false;
    if (std::fputc(static_cast<unsigned char>(c), file) == EOF) return false;
  }
  return true;
}
}  // namespace

const char* FkeyStore::fkey_definition(KeyModifier modifier, int key) {
  if (!in_range(modifier, key)) return "";
  return fkey_table.entries[static_cast<int>(modifier)][key - 1];
}

void FkeyStore::set_fkey_definition(KeyModifier modifier, int key, std::string_view text) {
  if (!in_range(modifier, key)) return;
  put_text(fkey_table.entries[static_cast<int>(modifier)][key - 1], FKEY_CHARS + 1, text);
}

const char* FkeyStore::fkey_file_name() { return fkey_table.file_name.c_str(); }

KeyLine parse_key_line(std::string_view line) {
  // Recognised as a configuration line is: cut at a comment or a line end.
  line = line.substr(0, std::min(line.find_first_of(std::string_view("#\n\r\0", 4)), line.size()));
  KeyLine k;
  std::string_view first = nth_word(line, 0);
  if (first.empty() || !starts_with_ignoring_case(first, "KEY")) return k;
  std::string_view second = nth_word(line, 1);
  std::string_view name = nth_word(line, 2);
  if (starts_with_ignoring_case(second, "ALT"))
    k.modifier = KeyModifier::ALT;
  else if (starts_with_ignoring_case(second, "CTRL"))
    k.modifier = KeyModifier::CTRL;
  else if (starts_with_ignoring_case(second, "SHIFT"))
    k.modifier = KeyModifier::SHIFT;
  else
    name = second;
  k.key = key_number(name);
  return k;
}

void load_fkey_lines(TextReader& reader, FkeyTable& table) {
  std::memset(table.entries, 0, sizeof table.entries);
  char piece[TEXT_PIECE + 1];
  size_t length = 0;
  while (reader.read_piece(piece, length)) {
    KeyLine k = parse_key_line(std::string_view(piece, length));
    if (k.key < 0) continue;
    // The definition line is consumed even when the KEY line names no key.
    // A last line without its line feed still counts.
    if (!reader.read_piece(piece, length)) break;
    if (k.key == 0) continue;
    put_text(table.entries[static_cast<int>(k.modifier)][k.key - 1], FKEY_CHARS + 1,
             std::string_view(piece, length));
  }
}

bool FkeyStore::load_fkey_file(std::string_view name, KeyFileNote& note) {
  note = {};
  const std::string path(name);
  // A mistyped name must not cost the definitions held, edits not saved included.
  FilePtr file = open_regular_for_reading(path.c_str(), note.error);
  if (!file) return false;
  FkeyTable loaded;
  loaded.file_name = path;
  TextReader reader(file.get(), KEY_FILE_BYTES);
  load_fkey_lines(reader, loaded);
  note.too_large = reader.too_large();
  fkey_table = std::move(loaded);
  return true;
}

bool FkeyStore::load_fkey_file(std::string_view name) {
  KeyFileNote note;
  return load_fkey_file(name, note);
}

std::string fkey_file_text(const FkeyTable& table) {
  std::string text;
  for (int m = 0; m < FKEY_SETS; ++m)
    for (int key = 1; key <= FKEYS; ++key) {
      if (m == static_cast<int>(KeyModifier::PLAIN) && key == 1) continue;  // the help key
      const char* entry = table.entries[m][key - 1];
      if (entry[0] == '\0') continue;
      text += "KEY ";
      text += SET_WORDS[m];
      text += "F" + std::to_string(key) + "\n";
      text += entry;
      text += "\n";
    }
  return text;
}

bool FkeyStore::save_fkey_file(std::string_view name, const OverwriteQuestion& may_overwrite, std::string& reason) {
  reason.clear();
  std::string path(name);
  switch (path_kind(path.c_str(), reason)) {
    case PathKind::REFUSED:
      return false;
    case PathKind::MISSING:
      break;
    case PathKind::REGULAR:
    case PathKind::DEVICE:
      if (!may_overwrite || !may_overwrite(name)) return false;
      break;
  }
  OpenError open_error;
  FilePtr file = open_for_writing(path.c_str(), WriteMode::REPLACE, open_error);
  if (!file) {
    reason = open_error.reason;
    return false;
  }
  fkey_table.file_name = path;
  // A full disk or a lost device shows at a write, the flush or the close;
  // the operator must hear of it instead of believing the keys are saved.
  errno = 0;
  bool ok = write_text(file.get(), fkey_file_text(fkey_table)) && std::fflush(file.get()) == 0;
  int error = errno;
  if (std::fclose(file.release()) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    reason = std::strerror(error ? error : EIO);
    return false;
  }
  return true;
}
