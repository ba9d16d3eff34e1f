#include "tnc/daytime.h"

#include <algorithm>
#include <cstdio>

namespace tnc {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t days_from_civil(int64_t y, int m, int d) {
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int64_t* y, int* m, int* d) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = yoe + era * 400 + (*m <= 2);
}

}  // namespace

bool daytime_parse(std::string_view digits, int64_t* seconds) {
  if ((digits.size() != 10 && digits.size() != 12) ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  auto two = [&](size_t i) { return (digits[i] - '0') * 10 + (digits[i + 1] - '0'); };
  int yy = two(0), month = two(2), day = two(4), hour = two(6), minute = two(8);
  int second = digits.size() == 12 ? two(10) : 0;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) return false;
  int64_t year = yy < 70 ? 2000 + yy : 1900 + yy;
  *seconds = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return true;
}

std::string daytime_format(int64_t seconds) {
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  int64_t rest = seconds - days * 86400;
  int64_t year;
  int month, day;
  civil_from_days(days, &year, &month, &day);
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d:%02d", month, day, static_cast<int>(year % 100),
                static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  return text;
}

void Daytime::set(int64_t seconds, int64_t now_ms) {
  seconds_ = seconds;
  set_ms_ = now_ms;
  set_ = true;
}

void Daytime::set_local(int64_t seconds, int64_t now_ms) {
  local_seconds_ = seconds;
  local_set_ms_ = now_ms;
  local_set_ = true;
}

int64_t Daytime::seconds(int64_t now_ms) const {
  if (set_) return seconds_ + (now_ms - set_ms_) / 1000;
  return local_seconds_ + (now_ms - local_set_ms_) / 1000;
}

std::string Daytime::stamp(int64_t now_ms) const {
  if (!set_) return {};
  return " " + daytime_format(seconds(now_ms));
}

std::string Daytime::any_stamp(int64_t now_ms) const {
  if (!any_known()) return {};
  return " " + daytime_format(seconds(now_ms));
}

}  // namespace tnc
