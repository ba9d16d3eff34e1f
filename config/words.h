// Blank-delimited words of a line, as scanf's "%s" finds them.
#pragma once
#include <string_view>

// True for the characters that separate words: blank, tab, line feed, carriage
// return, vertical tab, form feed.
bool is_word_gap(char c);
// Which characters separate words.
using WordGap = bool (*)(char c);
// The n-th word (0 first); empty when the text has fewer. end, when given, is
// set to the position just after it.
std::string_view nth_word(std::string_view text, int n, size_t* end = nullptr, WordGap gap = is_word_gap);
// How many words text holds, counting at most limit.
int count_words(std::string_view text, int limit);
