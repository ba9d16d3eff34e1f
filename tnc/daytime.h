// The TNC's clock as the operator sets it with "dayt YYMMDDHHMMSS": seconds of
// civil time since 1970 (no time zone), and its "MM/DD/YY HH:MM:SS" form.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tnc {

// "YYMMDDHHMM" or "YYMMDDHHMMSS" as seconds; false when malformed.
bool daytime_parse(std::string_view digits, int64_t* seconds);
// "MM/DD/YY HH:MM:SS".
std::string daytime_format(int64_t seconds);

}  // namespace tnc
