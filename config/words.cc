#include "config/words.h"

bool is_word_gap(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view nth_word(std::string_view text, int n, size_t* end, WordGap gap) {
  size_t i = 0;
  for (int w = 0;; ++w) {
    while (i < text.size() && gap(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !gap(text[i])) ++i;
    if (w == n || start == i) {
      if (end) *end = i;
      return text.substr(start, i - start);
    }
  }
}

int count_words(std::string_view text, int limit) {
  int n = 0;
  while (n < limit && !nth_word(text, n).empty()) ++n;
  return n;
}
