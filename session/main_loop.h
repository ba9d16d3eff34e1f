// The main loop: clock, the received text waiting, the congestion test, the
// keys waiting.
#pragma once
#include <cstddef>
#include <cstdint>


class ScrollbackSaver;

class ChildHooks;

class CommDialog;
class CommParmsApply;
class CommPort;
class CommandPrompt;
class Ending;
class FkeyExec;
class FkeyMenu;
class LayoutWindows;
class Notices;
class PortNotices;
class QsoForm;
class ReceivePump;
class Scrollback;
class SendFiles;
class SessionLog;
class Sound;
class TypingWindow;
class Waiter;
struct Layout;
struct MainLoopState;
struct Platform;
struct ProgramState;

// When the loop last drew received text and looked at keys, and what it
// learnt from its last wait.
struct MainLoopState {
  int64_t last_flush_ms = 0;
  int64_t last_text_ms = -1000;  // when the last pass took received text
  int64_t last_key_check_ms = 0;
  bool keys_may_wait = true;   // the last wait found the terminal readable, or keys wait
  bool keys_unwatched = false; // passes of text have gone on with no wait between
  bool keys_skipped = false;   // the last pass did not look at the terminal for that
  bool keys_held = false;      // keys wait for the transmit queue to drain
  bool frame_pending = false;  // received text drawn since the last frame
  size_t frame_text = 0;       // bytes of it
  size_t last_frame_text = 0;  // bytes that the last frame drew
  bool flow_stopped = false;   // a flood stopped for a while: the frame may go
  bool pacing = false;         // a real line's text flows: the port is read once a frame
  bool paced_wait = false;     // the last wait left the port alone for that

  // A frame of received text has gone out.
  void frame_drawn(int64_t now_ms) {
    last_flush_ms = now_ms;
    last_frame_text = frame_text;
    frame_text = 0;
  }
};

class MainLoop {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  MainLoop(Layout& layout, MainLoopState& main_loop_state, Platform& platform, ProgramState& program, CommPort& comm,
           CommDialog& comm_dialog, CommParmsApply& comm_parms, CommandPrompt& command_prompt, Ending& ending,
           FkeyExec& fkey_exec, FkeyMenu& fkey_menu, Notices& notices, PortNotices& port_notices, ReceivePump& pump,
           QsoForm& qso_form, Scrollback& scrollback, SendFiles& send_files, SessionLog& session_log, Sound& sound,
           TypingWindow& typing_window, Waiter& wait_loop, LayoutWindows& windows, ChildHooks& child_hooks,
           ScrollbackSaver& scrollback_saver)
      : layout(layout),
        main_loop_state(main_loop_state),
        platform(platform),
        program(program),
        comm(comm),
        comm_dialog(comm_dialog),
        comm_parms(comm_parms),
        command_prompt(command_prompt),
        ending(ending),
        fkey_exec(fkey_exec),
        fkey_menu(fkey_menu),
        notices(notices),
        port_notices(port_notices),
        pump(pump),
        qso_form(qso_form),
        scrollback(scrollback),
        send_files(send_files),
        session_log(session_log),
        sound(sound),
        typing_window(typing_window),
        wait_loop(wait_loop),
        windows(windows),
        child_hooks(child_hooks),
        scrollback_saver(scrollback_saver) {}
  // Runs the session until the program ends.
  [[noreturn]] void iowatch();
  // One pass; returns false when it found nothing to do.
  bool iowatch_pass();
  // One extended key by its scan code, as the key table says.
  void dispatch_scan_code(int scan);

 private:
  // UP-ARROW: the scrollback viewer over the current window, S saving it.
  void scroll_back();
  Layout& layout;
  MainLoopState& main_loop_state;
  Platform& platform;
  ProgramState& program;
  CommPort& comm;
  CommDialog& comm_dialog;
  CommParmsApply& comm_parms;
  CommandPrompt& command_prompt;
  Ending& ending;
  FkeyExec& fkey_exec;
  FkeyMenu& fkey_menu;
  Notices& notices;
  PortNotices& port_notices;
  ReceivePump& pump;
  QsoForm& qso_form;
  Scrollback& scrollback;
  SendFiles& send_files;
  SessionLog& session_log;
  Sound& sound;
  TypingWindow& typing_window;
  Waiter& wait_loop;
  LayoutWindows& windows;
  ChildHooks& child_hooks;
  ScrollbackSaver& scrollback_saver;
};
