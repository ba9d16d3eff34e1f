#include "screen/window_marks.h"

#include <algorithm>

namespace {
enum class Calls { EVERY, SHOWN, NONE };

std::string marks_text(const WindowMark (&marks)[MARKED_WINDOWS], int shown, Calls calls) {
  std::string text;
  for (int n = 0; n < MARKED_WINDOWS; ++n) {
    const WindowMark& m = marks[n];
    if (n != 0 && n != shown && !m.linked && !m.unseen) continue;
    if (!text.empty()) text += ' ';
    if (n == shown) text += '[';
    text += static_cast<char>('0' + n);
    const bool call = n != 0 && !m.station.empty() && (calls == Calls::EVERY || (calls == Calls::SHOWN && n == shown));
    if (call) {
      text += ':';
      text += m.station;
    }
    if (m.unseen) text += '*';
    if (n == shown) text += ']';
  }
  return text;
}
}  // namespace

std::string window_marks(const WindowMark (&marks)[MARKED_WINDOWS], int shown, int width) {
  if (std::none_of(std::begin(marks) + 1, std::end(marks), [](const WindowMark& m) { return m.linked; })) return "";
  std::string text;
  for (Calls calls : {Calls::EVERY, Calls::SHOWN, Calls::NONE}) {
    text = marks_text(marks, shown, calls);
    if (static_cast<int>(text.size()) <= width) break;
  }
  return text;
}
