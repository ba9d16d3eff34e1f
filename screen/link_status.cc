#include "screen/link_status.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "kit/keys.h"
#include "kit/platform.h"
#include "screen/popup.h"
#include "wait/wait.h"

namespace {
// Where the window stands: the output window's place, framed.
constexpr Rect LINK_STATUS_RECT = {0, 0, 79, 19};

std::string cut(std::string text, int width) {
  if (static_cast<int>(text.size()) > width) text.resize(static_cast<size_t>(std::max(width, 0)));
  return text;
}
}  // namespace

std::vector<std::string> link_status_lines(const LinkStatus& l, int width) {
  char first[160], second[160], third[160];
  const std::string who = l.station + (l.path.empty() ? "" : " via " + l.path);
  snprintf(first, sizeof first, "%d %-26s %-21s v%s mod %-3d k %d N1 %d%s", l.stream, who.c_str(), l.state.c_str(),
           l.modulo == 128 ? "2.2" : "2.0", l.modulo, l.window, l.n1, l.srej ? " SREJ" : "");
  snprintf(second, sizeof second, "  V(S) %d  V(R) %d  V(A) %d  SRT %" PRId64 " ms  T1 %" PRId64 " ms  retries %d", l.vs,
           l.vr, l.va, l.srt_ms, l.t1_ms, l.retries);
  snprintf(third, sizeof third,
           "  frames %" PRIu64 "/%" PRIu64 "  REJ %" PRIu64 "/%" PRIu64 "  RNR %" PRIu64 "/%" PRIu64
           " (sent/rcvd)  resets %" PRIu64 "  waiting %zu bytes",
           l.frames_sent, l.frames_received, l.rej_sent, l.rej_received, l.rnr_sent, l.rnr_received, l.resets,
           l.bytes_waiting);
  return {cut(first, width), cut(second, width), cut(third, width)};
}

void LinkStatusWindow::show(LinkStatusSource& source) {
  OwnedWindow win = popups.open_form_window("< Status of the links >", LINK_STATUS_RECT);
  if (!win.ok()) return;
  Screen& s = platform.window_kit();
  const WindowId w = win.id();
  const int rows = s.rows(w), width = s.cols(w) - 1;
  const int per_page = std::max(rows / LINK_STATUS_LINES, 1);
  int first = 0;
  for (;;) {
    const std::vector<LinkStatus> links = source.link_status();
    if (first >= static_cast<int>(links.size())) first = 0;
    s.clear(w);
    if (links.empty()) s.put_at(w, 1, 0, "No link stands.  ESC closes.");
    for (int i = first, row = 0; i < static_cast<int>(links.size()) && i < first + per_page; ++i)
      for (const std::string& line : link_status_lines(links[static_cast<size_t>(i)], width))
        s.put_at(w, 1, row++, line);
    int key = -1;
    wait_loop.wait_until(platform.clock->now_ms() + REFRESH_MS, {.idle = true},
                         [&] { return (key = platform.keyboard->take_key()) >= 0; });
    if (key == keys::ESC) return;
    if (key == keys::PGDN && first + per_page < static_cast<int>(links.size())) first += per_page;
    if (key == keys::PGUP) first = std::max(first - per_page, 0);
  }
}
