#include "logging/qso_logger.h"

#include "config/settings.h"
#include "logging/qso_form.h"
#include "services/external.h"

void QsoLogger::run(const CommandHooks& hooks) {
  if (!settings.LOGGER.empty()) {
    if (!settings.ASKLOGGER || qso_form.ask_external_logger() != 1) {
      external.run_dos_command(settings.LOGGER, hooks);
      return;
    }
  }
  qso_form.qso_form();
}
