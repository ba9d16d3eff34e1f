/*
 * Reads a transcript into timed steps: parse_script() cuts the source into lines, skips blank and
 * # lines, and splits the rest into a wait and a text, which unescape() turns into bytes. The
 * first bad line ends the parse with its number in *error, and the steps before it stay in *steps.
 * Waits are kept as written, relative to the step before.
 */
#include "tools/tncsim/script.h"

#include <charconv>

namespace tncsim {

bool unescape(std::string_view text, std::string* bytes) {
  bytes->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      *bytes += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case 'r': *bytes += '\r'; break;
      case 'n': *bytes += '\n'; break;
      case 't': *bytes += '\t'; break;
      case 'a': *bytes += '\a'; break;
      case 'b': *bytes += '\b'; break;
      case 'e': *bytes += '\x1b'; break;
      case '0': *bytes += '\0'; break;
      case '\\': *bytes += '\\'; break;
      case 'x': {
        unsigned value = 0;
        const char* first = text.data() + i + 1;
        // Two hex digits at most, so the value fits a byte. In \x1b[2J end - first is 2, which
        // leaves i on the b for the loop to step past; \x7x takes one digit and keeps the x as
        // text.
        const char* last = text.data() + std::min(text.size(), i + 3);
        auto [end, ec] = std::from_chars(first, last, value, 16);
        if (ec != std::errc() || end == first) return false;
        *bytes += static_cast<char>(value);
        i += end - first;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

bool parse_script(std::string_view source, std::vector<ScriptStep>* steps, std::string* error) {
  steps->clear();
  int number = 0;
  while (!source.empty()) {
    size_t end = source.find('\n');
    std::string_view line = source.substr(0, end);
    source.remove_prefix(end == std::string_view::npos ? source.size() : end + 1);
    ++number;
    // Strips the CR of a CR LF file; an escaped \r is still a backslash and an r here, and stays.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    auto fail = [&](std::string_view why) {
      *error = "line " + std::to_string(number) + ": " + std::string(why);
      return false;
    };
    if (line[0] != '+') return fail("expected +MS TEXT");
    int64_t wait = 0;
    auto [after, ec] = std::from_chars(line.data() + 1, line.data() + line.size(), wait);
    // from_chars accepts a minus sign for a signed type, hence the test for a negative wait.
    if (ec != std::errc() || after == line.data() + 1 || wait < 0) return fail("bad milliseconds");
    std::string_view text(after, line.data() + line.size() - after);
    if (!text.empty()) {
      if (text[0] != ' ') return fail("a blank must follow the milliseconds");
      text.remove_prefix(1);
    }
    ScriptStep step{wait, {}};
    if (!unescape(text, &step.text)) return fail("bad escape");
    steps->push_back(std::move(step));
  }
  return true;
}

}  // namespace tncsim
