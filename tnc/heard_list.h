// The stations heard, the latest first, as MHEARD lists them: each with the
// path it last came by, when, how many frames, and whether it speaks v2.2.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tnc/ax25_frame.h"
#include "tnc/daytime.h"

namespace tnc {

class HeardList {
 public:
  // The list's length, as TNCs of old kept it.
  static constexpr size_t SIZE = 20;

  // A frame from f.source heard at now_ms.
  void heard(const Ax25Frame& f, const Daytime& clock, int64_t now_ms);
  // It has been heard sending SABME or XID.
  bool speaks_v22(const Ax25Address& call) const;
  bool empty() const { return heard_.empty(); }
  // One line per station, for MHEARD; the time by the clock, or how long ago.
  std::vector<std::string> lines(int64_t now_ms) const;

 private:
  struct Heard {
    Ax25Address call;
    std::vector<Ax25Address> path;  // as last heard, the H bits kept
    int64_t clock_seconds = 0;
    bool clock_known = false;
    int64_t heard_ms = 0;
    int frames = 0;
    bool v22 = false;
  };
  std::vector<Heard> heard_;  // the latest first
};

// "CALL VIA D1,D2*,D3": the star on the last digipeater that has repeated.
std::string heard_path_text(const Ax25Address& call, const std::vector<Ax25Address>& path);

}  // namespace tnc
