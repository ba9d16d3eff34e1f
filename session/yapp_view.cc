#include "session/yapp_view.h"

#include <algorithm>
#include <vector>

#include "kit/keys.h"
#include "kit/platform.h"
#include "link/own_tnc.h"
#include "link/port.h"
#include "screen/layout.h"
#include "screen/notices.h"
#include "screen/popup.h"
#include "session/receive_pump.h"
#include "tnc/yapp_transfer.h"
#include "wait/wait.h"

namespace {
constexpr Rect YAPP_RECT = {14, 6, 66, 13};
// The pop-up is drawn again at most this often while bytes move.
constexpr int DRAW_MS = 250;
constexpr size_t RECEIVE_PASS_BYTES = 4096;
constexpr int NOTICE_TICKS = 40;
constexpr size_t NOTICE_WIDTH = 70;

std::string cut(std::string text, int width) {
  if (static_cast<int>(text.size()) > width) text.resize(static_cast<size_t>(std::max(width, 0)));
  return text;
}
}  // namespace

YappPopupText yapp_popup_text(const tnc::YappTransfer& t, int64_t now, int64_t started, int64_t first_bytes,
                              bool cancelling, int width) {
  YappPopupText p;
  std::string name = t.name().empty() ? "a file" : t.name();
  p.title = cut(std::string(t.sending() ? "Sending " : "Receiving ") + name + (t.sending() ? " to " : " from ") +
                    t.peer().text(),
                width);
  int64_t bytes = t.bytes(), size = t.size();
  p.bytes = size >= 0 ? std::to_string(bytes) + " of " + std::to_string(size) + " bytes" : "waiting for the header";
  int bar = std::max(width - 2, 1);
  int filled = size > 0 ? static_cast<int>(std::min<int64_t>(bar, bytes * bar / size)) : (size == 0 ? bar : 0);
  p.bar = "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(bar - filled), '-') + "]";
  int64_t ms = now - started;
  int64_t moved = bytes - first_bytes;
  p.rate = ms >= 1000 && moved > 0 ? std::to_string(moved * 1000 / ms) + " bytes/s" : "";
  p.hint = cancelling ? "Cancelling: waiting for the far end" : "ESC to cancel";
  return p;
}

tnc::Station* own_station(Port& port) {
  auto* own = dynamic_cast<OwnTnc*>(port.tnc.get());
  return own ? &own->station() : nullptr;
}

void YappView::pump_text() {
  uint8_t text[RECEIVE_PASS_BYTES];
  TncTextTag tag;
  for (int pass = 0; pass < 16; ++pass) {
    size_t n = comm.receive_text(text, sizeof text, tag);
    if (n == 0) break;
    pump.pump_window_text(tag.window, std::string_view(reinterpret_cast<const char*>(text), n),
                          tag.kind == TncTextKind::LINK_MESSAGE);
  }
}

void YappView::show_if_running() {
  tnc::Station* station = own_station(port);
  if (!station || !station->yapp()) {
    if (station) report_ends(*station);
    return;
  }
  OwnedWindow w = popups.open_popup(YAPP_RECT);
  const int64_t started = platform.clock->now_ms();
  const int64_t first_bytes = station->yapp()->bytes();
  bool cancelling = false;
  int64_t drawn_ms = -DRAW_MS;
  // Every wait serves our TNC: the links, this exchange's among them, go on.
  const WaitDue DUE[] = {[this] { return wait_loop.ms_to_next_second(); }};
  for (;;) {
    // Received text, the other links' and the link messages, goes on under it.
    pump_text();
    windows.updateclock();
    station = own_station(port);
    if (!station || !station->yapp()) break;
    while (platform.keyboard->key_ready()) {
      int key = platform.keyboard->take_key();
      if (key < 0) break;
      if (key == keys::ESC && !cancelling) {
        station->yapp_cancel(platform.clock->now_ms());
        cancelling = true;
        drawn_ms = -DRAW_MS;
      }
    }
    if (!station->yapp()) break;
    const int64_t now = platform.clock->now_ms();
    if (w.ok() && now - drawn_ms >= DRAW_MS) {
      drawn_ms = now;
      Screen& screen = platform.window_kit();
      YappPopupText p = yapp_popup_text(*station->yapp(), now, started, first_bytes, cancelling, screen.cols(w.id()));
      screen.clear(w.id());
      int row = 0;
      for (const std::string* line : {&p.title, &p.bytes, &p.bar, &p.rate, &p.hint})
        screen.put_centered(w.id(), row++, *line);
    }
    WaitServe serve{.poll_ms = DRAW_MS, .due = DUE};
    wait_loop.wait_until(NO_DEADLINE, serve, after_first_wake());
  }
  w.close();
  // The received file's line, which our TNC wrote in its window, before the notice.
  pump_text();
  if (station) report_ends(*station);
}

void YappView::report_ends(tnc::Station& station) {
  std::vector<tnc::YappFinished> ends = station.take_yapp_finished();
  for (const tnc::YappFinished& e : ends) {
    if (!e.result.sending) continue;  // the TNC's own line says it
    std::string line = "YAPP: " + tnc::yapp_result_text(e.result) + " to " + e.peer.text();
    pump.pump_local_text(line);
    // A long line (a reason after the counts) is broken before its reason.
    size_t cut = line.size() > NOTICE_WIDTH ? line.rfind(" (", NOTICE_WIDTH) : std::string::npos;
    if (cut == std::string::npos || cut == 0) notices.timed_notice({line}, NOTICE_TICKS);
    else notices.timed_notice({std::string_view(line).substr(0, cut), std::string_view(line).substr(cut + 1)}, NOTICE_TICKS);
  }
}
