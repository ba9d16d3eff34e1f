// Everything one running program holds: the state of each room, and the
// objects that do each room's work, wired to what they use. main builds one;
// a test builds its own.
#pragma once

#include "config/fkey_table.h"
#include "config/program.h"
#include "config/settings.h"
#include "kit/menu.h"
#include "kit/platform.h"
#include "link/comm_parms.h"
#include "link/file_send.h"
#include "link/port.h"
#include "logging/file_notice.h"
#include "logging/qso_form.h"
#include "logging/qso_logger.h"
#include "logging/qso_log.h"
#include "logging/scrollback_save.h"
#include "logging/session_log.h"
#include "logging/window_log.h"
#include "platform/waits.h"
#include "screen/command_prompt.h"
#include "screen/fkey_editor.h"
#include "screen/fkey_menu.h"
#include "screen/key_file_save.h"
#include "screen/layout.h"
#include "screen/link_status.h"
#include "screen/notices.h"
#include "screen/popup.h"
#include "screen/prompt.h"
#include "screen/receive.h"
#include "screen/scrollback.h"
#include "services/external.h"
#include "services/sound.h"
#include "session/comm_dialog.h"
#include "session/command_hooks.h"
#include "session/command_line.h"
#include "session/fkey_exec.h"
#include "session/key_commands.h"
#include "session/key_table.h"
#include "session/link_status_key.h"
#include "session/key_intake.h"
#include "session/main_loop.h"
#include "session/port_notices.h"
#include "session/receive_pump.h"
#include "session/runtime.h"
#include "session/send_files.h"
#include "session/shutdown.h"
#include "session/startup.h"
#include "session/startup_port.h"
#include "session/startup_screen.h"
#include "session/startup_settings.h"
#include "session/typing.h"
#include "session/wait_routines.h"
#include "session/yapp_upload.h"
#include "session/yapp_view.h"
#include "wait/wait.h"

struct Session {
  // The data of each room.
  Settings settings{};
  ProgramState program{};
  FkeyTable fkey_table{};
  Platform platform{};
  Layout layout{};
  ReceiveState receive_state{};
  bool echo_on = false;
  Port port{};
  QsoEntry qso_form_texts{};
  WaitState wait_state{};

  // The objects that do the work, each wired to what it uses. One may name
  // another declared after it: none uses another while it is being built.
  InputWait input_wait{platform};
  MenuRunner menus{platform};
  Waiter wait_loop{platform, wait_state, input_wait};
  SettingsReader settings_reader{settings};
  FkeyStore fkeys{fkey_table};
  Sound sound{platform, settings, wait_state};
  ExternalPrograms external{platform, wait_loop};
  Scrollback scrollback{layout, platform, settings, sound, wait_loop, windows, prompts};
  ReceivePath receive{echo_on, layout, platform, receive_state, settings, popups, sound, windows};
  Prompts prompts{platform, settings, popups, wait_loop};
  Popups popups{platform, settings};
  Notices notices{echo_on, platform, program, settings, popups, wait_loop, windows};
  LayoutWindows windows{layout, platform, program, settings, popups, wait_loop};
  KeyFileSave key_file_save{platform, fkeys, notices, popups, prompts, windows};
  FkeyEditor fkey_editor{platform, settings, fkeys, popups, windows, wait_loop};
  FkeyMenu fkey_menu{platform, settings, menus, windows, wait_loop, fkey_editor, key_file_save};
  CommandPrompt command_prompt{platform, settings, external, prompts, wait_loop};
  CommPort comm{platform, port, settings, wait_loop};
  FileSender file_sender{comm, platform, wait_loop};
  CommParmsApply comm_parms{platform, port, settings, comm};
  WindowLogs window_logs{windows};
  SessionLog session_log{layout, platform, settings, file_notices, prompts, wait_loop, window_logs,
                         windows};
  ScrollbackSaver scrollback_saver{layout, window_logs, platform, prompts, wait_loop, windows};
  QsoLog qso_log{platform, settings, file_notices, notices, popups, prompts, window_logs};
  QsoForm qso_form{platform, qso_form_texts, settings, notices, popups, qso_log, sound, window_logs, windows,
                   wait_loop};
  QsoLogger qso_logger{settings, external, qso_form};
  FileNotices file_notices{notices, wait_loop, platform, prompts};
  TypingWindow typing_window{layout, platform, settings, comm, pump, sound, windows};
  SettingsStart settings_start{echo_on, platform, program, settings, settings_reader, command_line_apply, notices,
                              runtime, wait_loop};
  PortOpening port_opening{platform, program, settings, port, comm, pump, port_notices, process_end, notices, runtime};
  PortLine port_line{platform, program, settings, port, comm, runtime, wait_loop};
  ScreenStart screen_start{layout, platform, program, settings, comm, windows, notices, runtime, typing_window};
  Startup startup{settings_start, port_opening, port_line, screen_start, settings, notices, send_files, key_file_save,
                  main_loop};
  ExitQuestion exit_question{platform, comm, popups, notices};
  LinkTakedown link_takedown{platform, settings, comm, send_files, wait_loop};
  ProcessEnd process_end{platform, program, runtime, windows, notices};
  Ending ending{exit_question, qso_form, comm, pump, session_log, link_takedown, sound, process_end};
  FileSendView file_send_view{platform, program, file_sender, notices, popups, pump, session_log};
  SendFiles send_files{platform, settings, prompts, wait_loop, windows, file_send_view};
  Runtime runtime{platform, settings, wait_loop};
  HeldKeys held_keys{platform};
  ReceivePump pump{layout, program, comm, receive, session_log, windows, held_keys};
  PortNotices port_notices{platform, program, port, comm, notices};
  KeyIntake key_intake{platform, program, comm, port_notices, windows, key_table, typing_window, held_keys};
  MainLoop main_loop{platform, comm, pump, port_notices, windows, wait_loop, session_log, key_intake, yapp_view};
  // YAPP over our own TNC: the exchange's pop-up, and ALT-U that starts one.
  YappView yapp_view{platform, port, comm, pump, popups, wait_loop, notices, windows};

  // The command keys by scan code, each with the object that runs it. A key
  // that no row names beeps.
  BeepKey beep_key{sound};
  AutobaudKey autobaud_key{layout, program, typing_window, windows};
  BragKey brag_key{send_files};
  ClearWindowKey clear_window_key{layout, platform, windows};
  EchoKey echo_key{notices};
  CommandFileKey command_file_key{send_files};
  QsoKey qso_key{qso_logger, child_hooks};
  InfoKey info_key{notices};
  FkeyMenuKey fkey_menu_key{fkey_menu};
  SessionLogKey session_log_key{session_log};
  FreeMemoryKey free_memory_key{notices};
  CommDialogKey comm_dialog_key{comm_dialog};
  CommandPromptKey command_prompt_key{command_prompt, child_hooks};
  ExitKey exit_key{ending};
  DaytimeKey daytime_key{comm_parms};
  HelpKey help_key{notices};
  ScrollbackKey scrollback_key{layout, scrollback, scrollback_saver};
  YappUploadKey yapp_upload_key{platform, port, prompts, windows, notices, yapp_view};
  FunctionKeys function_keys{fkey_exec};
  WindowKey window_key{windows, sound};
  LinkStatusWindow link_status_window{platform, popups, wait_loop};
  StationLinks station_links{port};
  LinkStatusKey link_status_key{link_status_window, station_links, sound};
  KeyTable key_table{{
                         {0x1E, 0x1E, autobaud_key},        // ALT-A
                         {0x30, 0x30, brag_key},            // ALT-B
                         {0x2E, 0x2E, clear_window_key},    // ALT-C
                         {0x12, 0x12, echo_key},            // ALT-E
                         {0x21, 0x21, command_file_key},    // ALT-F
                         {0x22, 0x22, qso_key},             // ALT-G
                         {0x17, 0x17, info_key},            // ALT-I
                         {0x25, 0x25, fkey_menu_key},       // ALT-K
                         {0x26, 0x26, session_log_key},     // ALT-L
                         {0x32, 0x32, free_memory_key},     // ALT-M
                         {0x19, 0x19, comm_dialog_key},     // ALT-P
                         {0x13, 0x13, command_prompt_key},  // ALT-R
                         {0x16, 0x16, yapp_upload_key},     // ALT-U
                         {0x2D, 0x2D, exit_key},            // ALT-X
                         {0x15, 0x15, daytime_key},         // ALT-Y
                         {0x3B, 0x3B, help_key},            // F1
                         {0x48, 0x48, scrollback_key},      // UP-ARROW
                         {0x3C, 0x44, function_keys},       // F2-F10
                         {0x68, 0x71, function_keys},       // ALT-F1-F10
                         {0x5E, 0x67, function_keys},       // CTRL-F1-F10
                         {0x54, 0x5D, function_keys},       // SHIFT-F1-F10
                         {0x78, 0x81, window_key},          // ALT-1-9, ALT-0
                         {0x1F, 0x1F, link_status_key},     // ALT-S
                     },
                     beep_key};
  SessionFkeyActions fkey_actions{child_hooks, comm_parms, external, send_files};
  FkeyExec fkey_exec{echo_on, comm, fkeys, pump, sound, fkey_actions};
  CommandLineApply command_line_apply{settings};
  ChildHooks child_hooks{comm, notices, session_log};
  CommDialog comm_dialog{platform, settings, comm_parms, notices, popups, windows, wait_loop};
  SessionWaitRoutines wait_routines{ending, port_line, windows};
};
