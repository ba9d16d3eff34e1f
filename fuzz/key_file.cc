// The key file loader over any file. Beyond surviving it: every definition fits
// its entry and stands in the file as read (carriage returns gone, up to a
// Ctrl-Z), and what the save writes loads back to the same table (a definition
// gains at most the line feed of its line; plain F1 is never saved).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/fkey_table.h"

namespace {
std::string without_line_feed(const char* entry) {
  std::string s(entry);
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

void load(std::string& text, FkeyTable& table) {
  FILE* file = fmemopen(text.data(), text.size(), "rb");
  if (!file) __builtin_trap();
  TextReader reader(file);
  load_fkey_lines(reader, table);
  fclose(file);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;  // fmemopen refuses an empty buffer
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string as_read;
  for (char c : text) {
    if (c == 0x1A) break;
    if (c != '\r') as_read += c;
  }
  FkeyTable table;
  load(text, table);
  for (auto& set : table.entries)
    for (auto& entry : set) {
      if (memchr(entry, '\0', sizeof entry) == nullptr) __builtin_trap();
      size_t length = strlen(entry);
      if (length > static_cast<size_t>(FKEY_CHARS)) __builtin_trap();
      if (length > 0 && as_read.find(entry) == std::string::npos) __builtin_trap();
    }

  std::string saved = fkey_file_text(table);
  if (saved.empty()) return 0;
  FkeyTable again;
  load(saved, again);
  for (int m = 0; m < FKEY_SETS; ++m)
    for (int k = 0; k < FKEYS; ++k) {
      if (m == 0 && k == 0) continue;
      if (without_line_feed(again.entries[m][k]) != without_line_feed(table.entries[m][k])) __builtin_trap();
    }
  return 0;
}
