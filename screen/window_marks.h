// The status row's marks while links stand, in the version bar's place: each
// window that has a station (and the command window), the shown one in
// brackets, one with text not yet seen starred: "0 [2:N0BBB] 3:N0CCC*".
#pragma once
#include <string>
#include <string_view>

constexpr int MARKED_WINDOWS = 10;

struct WindowMark {
  std::string_view station;  // the window's station; empty for none
  bool linked = false;       // its link stands
  bool unseen = false;       // text came since it was last shown
};

// The marks for windows 0 to MARKED_WINDOWS - 1 in at most width characters:
// with every station's call when they fit, else with the shown one's only,
// else the window numbers alone (which always fit 35 columns). Window 0 and
// the shown window are always named; a stream window only while its link
// stands or it holds unseen text. Empty when no link stands.
std::string window_marks(const WindowMark (&marks)[MARKED_WINDOWS], int shown, int width);
