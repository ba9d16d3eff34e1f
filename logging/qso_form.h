// The QSO form (ALT-G without an external logger): the full-screen form of a
// contact, its hand-over to the window's QsoEntry and the offer to save it.
#pragma once
#include <string>

#include "logging/qso_fields.h"
#include "screen/layout.h"
#include "services/external.h"
#include <initializer_list>
#include <string_view>

class Waiter;

class LayoutWindows;
class Notices;
class Popups;
class QsoLog;
class Sound;
class WindowLogs;
struct Platform;
struct QsoEntry;
struct Settings;

// The form's thirteen texts: kept for the whole run, so that a new ALT-G
// starts from the previous contact.

class QsoForm {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  QsoForm(Platform& platform, QsoEntry& qso_form_texts, Settings& settings, Notices& notices, Popups& popups,
          QsoLog& qso_log, Sound& sound, WindowLogs& window_logs, LayoutWindows& windows, Waiter& wait_loop)
      : platform(platform),
        qso_form_texts(qso_form_texts),
        settings(settings),
        notices(notices),
        popups(popups),
        qso_log(qso_log),
        sound(sound),
        window_logs(window_logs),
        windows(windows),
        wait_loop(wait_loop) {}
  // Shows and runs the form, then keeps its contents and offers the save.
  void qso_form();
  // The key hook of the form's fields: ESC ends the form, ALT-C empties it,
  // ALT-D and ALT-T fill in the date and time (the date only where a field of
  // width takes it whole), ALT-W the window's station (a beep while it has none).
  int qso_form_keys(int key, std::string& text, int width);
  // 1 when the operator declines the external logger (n or N), else 0.
  int ask_external_logger();
  // Whether any output window holds a contact changed and not saved.
  bool qso_logs_open();
  // The exit's warning about unsaved contacts: 1 (go on) only for y or Y.
  int qso_logs_open_warning();
  // Empties window's QsoEntry and clears its QSO-log-open flag.
  void clear_qso_entry(int window);

 private:
  // A pop-up of lines after so many beeps; the key that answers it.
  int yes_no_popup(std::initializer_list<std::string_view> lines, int beeps);

  Platform& platform;
  QsoEntry& qso_form_texts;
  Settings& settings;
  Notices& notices;
  Popups& popups;
  QsoLog& qso_log;
  Sound& sound;
  WindowLogs& window_logs;
  LayoutWindows& windows;
  Waiter& wait_loop;
  QsoEntry stream_forms_[MAX_OUTPUT_WINDOWS - 1];  // the form's texts in windows 1-9
};
