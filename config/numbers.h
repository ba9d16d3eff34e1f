// Decimal numbers as the operator writes them: in settings lines, in dialog
// fields and as command-line values. One reader, so that all three agree on
// what a number is.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

struct DecimalRead {
  bool found = false;  // a digit came first (after the sign)
  int64_t value = 0;
  size_t length = 0;  // characters taken, the sign included
};

// The number text begins with: a '+' or '-' where `signs` allows one, then the
// digits up to the first other character. The value saturates at [lo, hi], so
// that a huge number stays huge instead of wrapping round to a small one.
DecimalRead read_decimal(std::string_view text, int64_t lo, int64_t hi, bool signs = true);
// True when text is decimal digits alone, no sign and nothing after them, and
// their value lies within [lo, hi]; value then holds it.
bool parse_decimal(std::string_view text, int64_t lo, int64_t hi, int64_t& value);
