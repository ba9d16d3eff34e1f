/*
 * Folds, trims and matches typed command text; a trimmed result is a view into the caller's text,
 * so that text must outlive it.
 */
#include "tnc/command_words.h"

#include <algorithm>
#include <cctype>

#include "config/text_case.h"

namespace tnc {

std::string command_upper(std::string_view text) {
  std::string u(text);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

std::string_view command_trim(std::string_view text, std::string_view blanks) {
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

bool command_matches(std::string_view word, std::string_view name) {
  size_t shortest = 0;
  while (shortest < name.size() && std::isupper(static_cast<unsigned char>(name[shortest]))) ++shortest;
  // For "MYcall" the count stops at 2, so "M" is too short; "help" has no capitals and still needs
  // one letter.
  if (word.size() < std::max<size_t>(shortest, 1) || word.size() > name.size()) return false;
  return starts_with_ignoring_case(name, word);
}

}  // namespace tnc
