// The QSO logger (ALT-G): the full-screen form of a contact, its hand-over to
// the window's QsoEntry and the offer to save it; or the external logger.
#pragma once
#include <string>

#include "logging/qso_fields.h"
#include "services/external.h"

// The form's thirteen texts: kept for the whole run, so that a new ALT-G
// starts from the previous contact.
extern QsoEntry qso_form_texts;

// ALT-G: the external logger when LOGGER names one (asking first with
// ASKLOGGER; hooks run around it), otherwise the form.
void qso_logger(const CommandHooks& hooks);
// Shows and runs the form, then keeps its contents and offers the save.
void qso_form();
// The key hook of the form's fields: ESC ends the form, ALT-C empties it,
// ALT-D and ALT-T fill in the date and time, ALT-W beeps.
int qso_form_keys(int key, std::string& text);
// 1 when the operator declines the external logger (n or N), else 0.
int ask_external_logger();
// Whether any output window holds a contact changed and not saved.
bool qso_logs_open();
// The exit's warning about unsaved contacts: 1 (go on) only for y or Y.
int qso_logs_open_warning();
// Empties window's QsoEntry and clears its QSO-log-open flag.
void clear_qso_entry(int window);
