// Comparisons of configuration words, which ignore the case of ASCII letters.
#pragma once
#include <string_view>

// True when text begins with prefix, case ignored.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix);
// True when a and b are the same word, case ignored.
bool same_ignoring_case(std::string_view a, std::string_view b);
