#include "session/startup_screen.h"

#include <string>

#include "config/program.h"
#include "config/settings.h"
#include "kit/platform.h"
#include "link/port.h"
#include "platform/terminal.h"
#include "screen/layout.h"
#include "screen/notices.h"
#include "session/runtime.h"
#include "session/typing.h"

void ScreenStart::enter_window_mode() {
  if (!runtime.take_screen()) {
    std::string term = terminal_type();
    platform.console->print("Pelmor cannot take over this terminal (");
    platform.console->print(term.empty() ? "TERM is not set" : "TERM=" + term);
    platform.console->print("):\ncurses knows no terminal of that type. Set TERM to a type this system\n"
                            "knows, such as xterm-256color or linux.\n");
    comm.close_comm_port();
    runtime.end_process(1);
  }
  platform.window_kit().set_cursor_shape(CursorShape::UNDERLINE);
  Screen& s = platform.window_kit();
  // The filled layout works from one row less than the classic 25.
  s.set_least_size(SCREEN_COLS, settings.SCREEN == ScreenMode::FILL ? SCREEN_ROWS - 1 : SCREEN_ROWS);
  const bool fill = settings.SCREEN == ScreenMode::FILL;
  const Rect whole = {0, 0, (fill ? s.screen_cols() : SCREEN_COLS) - 1, (fill ? s.screen_rows() : SCREEN_ROWS) - 1};
  layout.background = s.define(whole, Frame::NONE, 0x00);
  if (layout.background != NO_WINDOW) {
    platform.window_kit().clear(layout.background);
    platform.window_kit().open(layout.background);
  }
  program.window_mode = true;
}

void ScreenStart::run() {
  notices.trace_pause("about to setup UltraWin control");
  enter_window_mode();
  notices.trace_pause("Screen now under UltraWin's control! (title_screen() next)");
  notices.title_screen();
  notices.trace_pause("Now calling setupwin()");
  windows.set_up();
  notices.trace_pause("Now calling initbar(CMDWIN)");
  windows.initbar(CMDWIN);
  typing_window.start_typing();
}
