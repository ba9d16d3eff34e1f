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

// The station's clocks: the one the operator sets with DAYTIME, and the local
// clock the program hands in (the TNC itself reads no clock but the one it is
// given). Each runs on from the moment it was set.
class Daytime {
 public:
  void set(int64_t seconds, int64_t now_ms);
  void set_local(int64_t seconds, int64_t now_ms);
  // DAYTIME has been set.
  bool known() const { return set_; }
  // Some clock is known: DAYTIME, or else the local one.
  bool any_known() const { return set_ || local_set_; }
  // DAYTIME's seconds at now_ms; else the local clock's.
  int64_t seconds(int64_t now_ms) const;
  // " MM/DD/YY HH:MM:SS" by DAYTIME, for link messages; empty when it is not set.
  std::string stamp(int64_t now_ms) const;
  // The same by whichever clock is known; empty when none is.
  std::string any_stamp(int64_t now_ms) const;

 private:
  int64_t seconds_ = 0, set_ms_ = 0;
  bool set_ = false;
  int64_t local_seconds_ = 0, local_set_ms_ = 0;
  bool local_set_ = false;
};

}  // namespace tnc
