// Which calls the monitor shows, as MFROM and MTO set it: ALL, NONE, only the
// calls listed ("+A,B") or all but them ("-A,B"). A call given without an SSID
// stands for all of its SSIDs; with one, for that SSID alone.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tnc/ax25_frame.h"

namespace tnc {

class CallFilter {
 public:
  static constexpr size_t MAX_CALLS = 8;

  // "ALL", "NONE", "+call,call..." or "-call,...", case ignored; false with a reason.
  bool parse(std::string_view text, std::string* reason);
  bool passes(const Ax25Address& call) const;
  // As parse() takes it.
  std::string text() const;

 private:
  enum class Mode { All, None, Only, AllBut };
  struct Entry {
    Ax25Address call;
    bool ssid_given = false;
  };
  Mode mode_ = Mode::All;
  std::vector<Entry> calls_;
};

}  // namespace tnc
