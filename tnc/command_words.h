// The words of a typed TNC command: blanks around them, case, and the
// abbreviations a command-mode TNC accepts for a command's name.
#pragma once
#include <string>
#include <string_view>

namespace tnc {

// text with its ASCII letters in capitals.
std::string command_upper(std::string_view text);
// text without the leading and trailing characters found in blanks.
std::string_view command_trim(std::string_view text, std::string_view blanks = " \t");
// True when word is an accepted form of name: the capitals of name are its
// shortest form (at least one letter), any longer start of name counts too, and
// the case of word does not matter.
bool command_matches(std::string_view word, std::string_view name);

}  // namespace tnc
