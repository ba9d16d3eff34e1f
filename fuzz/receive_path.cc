// Received bytes through the whole receive path over the fake screen: display,
// line store, connect check and the session log, in each CHARSET (the first
// byte picks it). Beyond surviving it: the log holds exactly what was
// received (line feeds and bells aside), every stored line fits and holds no
// line end, the cursor stays inside the window, every wide character's right
// half stands beside its left one, and any connect pop-up is gone again.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "config/settings.h"
#include "kit/platform.h"
#include "kit/utf8.h"
#include "logging/window_log.h"
#include "screen/layout.h"
#include "screen/receive.h"
#include "session/receive_pump.h"
#include "session/session.h"
#include "tests/support/fake_program.h"

namespace {
constexpr const char* BANNER = "\r\n*******  And thus did speak YOUR TNC  ********\r\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FakeProgram program;
  FakeScreen& screen = program.screen;
  Session* session = program.session.get();
  Layout& layout = session->layout;
  WindowLogs& window_logs = session->window_logs;
  const ReceiveState& receive_state = session->receive_state;
  LayoutWindows& windows = session->windows;
  session->settings.CAPBUFF = 5;  // the store wraps soon
  session->settings.CAPWIDTH = CAPWIDTH_LEAST;
  if (size == 0) return 0;
  constexpr Charset CHARSETS[] = {Charset::UTF8, Charset::CP437, Charset::LATIN1};
  session->settings.CHARSET = CHARSETS[data[0] % 3];
  ++data;
  --size;
  windows.set_up();
  windows.initbar(CMDWIN);
  const int open_count = screen.open_windows();

  static const std::string log_path = "/tmp/pelmor_fuzz_log_" + std::to_string(getpid());
  unlink(log_path.c_str());
  WindowRecord& rec = layout.records[0];
  WindowLog& log = window_logs.record(0);
  if (!log.log_file.open(log_path)) __builtin_trap();
  log.flags |= LOGGING_FLAG;

  std::string expected;
  bool shown = false;  // the banner comes with the first byte that is not a bell
  for (size_t i = 0; i < size; ++i) {
    session->pump.pump_received_entry(data[i]);
    shown |= data[i] != 0x07;
    if (data[i] == 0x0D) expected += "\r\n";  // the log's line ends are CR LF
    else if (data[i] != 0x0A && data[i] != 0x07) expected += static_cast<char>(data[i]);
    if (screen.open_windows() != open_count) __builtin_trap();
    WindowId w = rec.window;
    if (screen.cursor_col(w) < 0 || screen.cursor_col(w) >= screen.cols(w) || screen.cursor_row(w) < 0 ||
        screen.cursor_row(w) >= screen.rows(w))
      __builtin_trap();
    if (receive_state.column > RECEIVE_LINE_CHARS || strlen(receive_state.line) > RECEIVE_LINE_CHARS)
      __builtin_trap();
  }
  for (int i = 0; i < rec.lines.capacity(); ++i) {
    const char* line = rec.lines.line(i);
    const size_t width = static_cast<size_t>(rec.lines.width());
    if (strnlen(line, width + 1) > width || strpbrk(line, "\r\n")) __builtin_trap();
  }
  for (int row = 0; row < screen.rows(rec.window); ++row)
    for (int col = 0; col < screen.cols(rec.window); ++col)
      if (screen.glyph_at(col, row) == 0 &&
          (col == 0 || screen.glyph_at(col - 1, row) == 0 || char_columns(screen.glyph_at(col - 1, row)) != 2))
        __builtin_trap();
  if (!log.log_file.close()) __builtin_trap();
  std::string logged;
  if (FILE* f = fopen(log_path.c_str(), "rb")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) logged.append(buf, n);
    fclose(f);
  }
  if (shown) expected = BANNER + expected;
  if (logged != expected) {
    fprintf(stderr, "logged %zu bytes, expected %zu\n", logged.size(), expected.size());
    __builtin_trap();
  }
  windows.close_layout();
  for (auto& r : layout.records) r.lines.release();
  return 0;
}
