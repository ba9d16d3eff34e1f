// The commands of the key table, each wired to the one or few objects that do
// its work.
#pragma once
#include "session/key_table.h"

class ChildHooks;
class CommDialog;
class CommParmsApply;
class CommandPrompt;
class Ending;
class FkeyExec;
class FkeyMenu;
class LayoutWindows;
class Notices;
class QsoLogger;
class Scrollback;
class ScrollbackSaver;
class SendFiles;
class SessionLog;
class Sound;
class TypingWindow;
struct Layout;
struct Platform;
struct ProgramState;

// A key without a command.
class BeepKey final : public KeyCommand {
 public:
  explicit BeepKey(Sound& sound) : sound(sound) {}
  void run(int scan) override;

 private:
  Sound& sound;
};

// ALT-A: autobaud mode on or off; a partly typed line is discarded.
class AutobaudKey final : public KeyCommand {
 public:
  AutobaudKey(Layout& layout, ProgramState& program, TypingWindow& typing_window, LayoutWindows& windows)
      : layout(layout), program(program), typing_window(typing_window), windows(windows) {}
  void run(int scan) override;

 private:
  Layout& layout;
  ProgramState& program;
  TypingWindow& typing_window;
  LayoutWindows& windows;
};

// ALT-B: the brag file, asked for.
class BragKey final : public KeyCommand {
 public:
  explicit BragKey(SendFiles& send_files) : send_files(send_files) {}
  void run(int scan) override;

 private:
  SendFiles& send_files;
};

// ALT-F: a command file, asked for.
class CommandFileKey final : public KeyCommand {
 public:
  explicit CommandFileKey(SendFiles& send_files) : send_files(send_files) {}
  void run(int scan) override;

 private:
  SendFiles& send_files;
};

// ALT-C: the shown output window cleared; its line store and log stay.
class ClearWindowKey final : public KeyCommand {
 public:
  ClearWindowKey(Layout& layout, Platform& platform, LayoutWindows& windows)
      : layout(layout), platform(platform), windows(windows) {}
  void run(int scan) override;

 private:
  Layout& layout;
  Platform& platform;
  LayoutWindows& windows;
};

// ALT-E: local echo on or off.
class EchoKey final : public KeyCommand {
 public:
  explicit EchoKey(Notices& notices) : notices(notices) {}
  void run(int scan) override;

 private:
  Notices& notices;
};

// ALT-I: the information window.
class InfoKey final : public KeyCommand {
 public:
  explicit InfoKey(Notices& notices) : notices(notices) {}
  void run(int scan) override;

 private:
  Notices& notices;
};

// ALT-M: the free memory notice.
class FreeMemoryKey final : public KeyCommand {
 public:
  explicit FreeMemoryKey(Notices& notices) : notices(notices) {}
  void run(int scan) override;

 private:
  Notices& notices;
};

// F1: the help window.
class HelpKey final : public KeyCommand {
 public:
  explicit HelpKey(Notices& notices) : notices(notices) {}
  void run(int scan) override;

 private:
  Notices& notices;
};

// ALT-G: the QSO form, or the logging program that stands for it.
class QsoKey final : public KeyCommand {
 public:
  QsoKey(QsoLogger& qso_logger, ChildHooks& child_hooks) : qso_logger(qso_logger), child_hooks(child_hooks) {}
  void run(int scan) override;

 private:
  QsoLogger& qso_logger;
  ChildHooks& child_hooks;
};

// ALT-K: the function-key menu.
class FkeyMenuKey final : public KeyCommand {
 public:
  explicit FkeyMenuKey(FkeyMenu& fkey_menu) : fkey_menu(fkey_menu) {}
  void run(int scan) override;

 private:
  FkeyMenu& fkey_menu;
};

// ALT-L: the shown window's session log opened or closed.
class SessionLogKey final : public KeyCommand {
 public:
  explicit SessionLogKey(SessionLog& session_log) : session_log(session_log) {}
  void run(int scan) override;

 private:
  SessionLog& session_log;
};

// ALT-X: the exit question; back here only when the operator cancels.
class ExitKey final : public KeyCommand {
 public:
  explicit ExitKey(Ending& ending) : ending(ending) {}
  void run(int scan) override;

 private:
  Ending& ending;
};

// ALT-P: the comm parameters dialog.
class CommDialogKey final : public KeyCommand {
 public:
  explicit CommDialogKey(CommDialog& comm_dialog) : comm_dialog(comm_dialog) {}
  void run(int scan) override;

 private:
  CommDialog& comm_dialog;
};

// ALT-Y: the TNC's clock set.
class DaytimeKey final : public KeyCommand {
 public:
  explicit DaytimeKey(CommParmsApply& comm_parms) : comm_parms(comm_parms) {}
  void run(int scan) override;

 private:
  CommParmsApply& comm_parms;
};

// ALT-R: a shell command run.
class CommandPromptKey final : public KeyCommand {
 public:
  CommandPromptKey(CommandPrompt& command_prompt, ChildHooks& child_hooks)
      : command_prompt(command_prompt), child_hooks(child_hooks) {}
  void run(int scan) override;

 private:
  CommandPrompt& command_prompt;
  ChildHooks& child_hooks;
};

// UP-ARROW: the scrollback viewer over the shown window, S saving it.
class ScrollbackKey final : public KeyCommand {
 public:
  ScrollbackKey(Layout& layout, Scrollback& scrollback, ScrollbackSaver& scrollback_saver)
      : layout(layout), scrollback(scrollback), scrollback_saver(scrollback_saver) {}
  void run(int scan) override;

 private:
  Layout& layout;
  Scrollback& scrollback;
  ScrollbackSaver& scrollback_saver;
};

// ALT-0: the command window shown; ALT-1 to ALT-9: that stream's window
// (with the TNC of our own; a beep otherwise).
class WindowKey final : public KeyCommand {
 public:
  WindowKey(LayoutWindows& windows, Sound& sound) : windows(windows), sound(sound) {}
  void run(int scan) override;

 private:
  LayoutWindows& windows;
  Sound& sound;
};

// F2-F10 and the ALT, CTRL and SHIFT F1-F10; plain F1 is the help key.
class FunctionKeys final : public KeyCommand {
 public:
  explicit FunctionKeys(FkeyExec& fkey_exec) : fkey_exec(fkey_exec) {}
  void run(int scan) override;

 private:
  FkeyExec& fkey_exec;
};
