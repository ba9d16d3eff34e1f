// The configuration reader over any file. Beyond surviving it: the same file
// with every line commented out sets nothing and says nothing.
#include <cstdint>
#include <cstdio>
#include <string>

#include "config/settings.h"
#include "kit/platform.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console.h"
#include "tests/support/fake_keyboard.h"

namespace {
struct Run {
  Settings settings;
  std::string said;
};

Run read(const std::string& text) {
  FakeConsole console;
  Settings settings;
  SettingsReader settings_reader{settings};
  FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  if (!file) __builtin_trap();
  const SettingsNotes notes = settings_reader.read_settings(file);
  fclose(file);
  return {settings, console.output + notes.text + (notes.wait_for_key ? "(a wait for a key)" : "")};
}

std::string commented(const std::string& text) {
  std::string out = "#";
  for (char c : text) {
    out += c;
    if (c == '\n') out += '#';
  }
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;  // fmemopen refuses an empty buffer
  std::string text(reinterpret_cast<const char*>(data), size);
  read(text);
  Run quiet = read(commented(text));
  if (!(quiet.settings == Settings{}) || !quiet.said.empty()) {
    fprintf(stderr, "a commented-out file changed something; it said: %s\n", quiet.said.c_str());
    __builtin_trap();
  }
  return 0;
}
