#include "config/numbers.h"

#include <limits>

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

DecimalRead read_decimal(std::string_view text, int64_t lo, int64_t hi, bool signs) {
  DecimalRead read;
  size_t i = 0;
  bool negative = false;
  if (signs && i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !is_digit(text[i])) return read;
  // Gathered as a magnitude up to the bound on its side of zero.
  constexpr int64_t MOST = std::numeric_limits<int64_t>::max();
  const int64_t limit = negative ? (lo < -MOST ? MOST : -lo) : hi;
  int64_t value = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    const int digit = text[i] - '0';
    value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
  }
  read.found = true;
  read.value = negative ? -value : value;
  read.length = i;
  return read;
}

bool parse_decimal(std::string_view text, int64_t lo, int64_t hi, int64_t& value) {
  const DecimalRead read = read_decimal(text, 0, std::numeric_limits<int64_t>::max(), false);
  if (!read.found || read.length != text.size() || read.value < lo || read.value > hi) return false;
  value = read.value;
  return true;
}
