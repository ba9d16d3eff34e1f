#include "session/key_commands.h"

#include "config/program.h"
#include "kit/keys.h"
#include "kit/platform.h"
#include "link/comm_parms.h"
#include "logging/qso_logger.h"
#include "logging/scrollback_save.h"
#include "logging/session_log.h"
#include "screen/command_prompt.h"
#include "screen/fkey_menu.h"
#include "screen/layout.h"
#include "screen/notices.h"
#include "screen/scrollback.h"
#include "services/sound.h"
#include "session/comm_dialog.h"
#include "session/command_hooks.h"
#include "session/fkey_exec.h"
#include "session/send_files.h"
#include "session/shutdown.h"
#include "session/typing.h"

void BeepKey::run(int) { sound.beep(); }

void AutobaudKey::run(int) {
  program.autobaud = !program.autobaud;
  typing_window.line_mode_key(0, true);
  typing_window.autobaud_key(0, true);
  windows.initbar(layout.current_window);
}

void BragKey::run(int) { send_files.send_brag_file(BRAG_PROMPT, ""); }

void CommandFileKey::run(int) { send_files.send_command_file(PROMPT_MODE, ""); }

void ClearWindowKey::run(int) {
  WindowId w = windows.output_window(layout.current_window);
  if (w != NO_WINDOW) platform.window_kit().clear(w);
}

void EchoKey::run(int) { notices.toggle_echo(); }

void InfoKey::run(int) { notices.show_info(); }

void FreeMemoryKey::run(int) { notices.show_free_memory(); }

void HelpKey::run(int) { notices.show_help(); }

void QsoKey::run(int) { qso_logger.run(child_hooks); }

void FkeyMenuKey::run(int) { fkey_menu.run(); }

void SessionLogKey::run(int) { session_log.toggle_session_log(); }

void ExitKey::run(int) { ending.exit_program(); }

void CommDialogKey::run(int) { comm_dialog.run(); }

void DaytimeKey::run(int) { comm_parms.send_daytime(); }

void CommandPromptKey::run(int) { command_prompt.run_command_prompt(child_hooks); }

void ScrollbackKey::run(int) {
  scrollback.browse(layout.current_window, [this](int n, int last) { scrollback_saver.save_scrollback(n, last); });
}

void WindowKey::run(int scan) {
  const int n = scan == keys::alt_digit_scan('0') ? CMDWIN : scan - keys::alt_digit_scan('1') + 1;
  if (n != CMDWIN && !windows.has_streams()) {
    sound.beep();
    return;
  }
  if (windows.output_window_number(n) != n && windows.open_output_window(n) != 0) return;
  windows.select_window(n);
}

void FunctionKeys::run(int scan) {
  struct Set {
    int first_scan;
    KeyModifier modifier;
  };
  constexpr Set SETS[] = {{keys::F1_SCAN, KeyModifier::PLAIN},
                          {keys::ALT_F1_SCAN, KeyModifier::ALT},
                          {keys::CTRL_F1_SCAN, KeyModifier::CTRL},
                          {keys::SHIFT_F1_SCAN, KeyModifier::SHIFT}};
  for (const Set& set : SETS) {
    int n = scan - set.first_scan + 1;
    if (n >= 1 && n <= FKEYS) fkey_exec.run(set.modifier, n);
  }
}
