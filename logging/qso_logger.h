// ALT-G: the external logger when LOGGER names one, otherwise the QSO form.
#pragma once

class CommandHooks;
class ExternalPrograms;
class QsoForm;
struct Settings;

class QsoLogger {
 public:
  QsoLogger(Settings& settings, ExternalPrograms& external, QsoForm& qso_form)
      : settings(settings), external(external), qso_form(qso_form) {}
  // Asking first with ASKLOGGER; the hooks run around the external one.
  void run(const CommandHooks& hooks);

 private:
  Settings& settings;
  ExternalPrograms& external;
  QsoForm& qso_form;
};
