#include "logging/qso_form.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "config/settings.h"
#include "kit/entry_field.h"
#include "kit/keys.h"
#include "kit/platform.h"
#include "logging/qso_fields.h"
#include "logging/qso_log.h"
#include "logging/window_log.h"
#include "screen/layout.h"
#include "screen/notices.h"
#include "screen/popup.h"
#include "services/external.h"
#include "services/sound.h"
#include "wait/wait.h"

namespace {
constexpr int INSIDE_COLS = 78;
constexpr int DATE_CHARS = 11;
constexpr int TIME_CHARS = 8;

constexpr std::pair<int, std::string_view> LABELS[] = {
    {1, "      CALLSIGN           FREQUENCY (MHz)   "},
    {3, "        DATE            TIME ON      TIME OFF "},
    {5, "   MODE        POWER        RPT RCVD      RPT SENT "},
    {7, "                            QTH                             "},
    {9, "                            NAME                            "},
    {11, "                          QSL INFO                          "},
    {13, "                          COMMENTS                          "},
};
constexpr std::pair<int, std::string_view> HELP_LINES[] = {
    {17, "ALT-C clears all fields       CTRL-Y clears current field "},
    {18, "ALT-D inserts current date    ALT-T inserts current time  "},
    {19, "ALT-W inserts callsign of remote (if known to Pelmor)    "},
    {22, "Press ESC when you're done"},
};

void put_centred(Platform& platform, WindowId w, int row, std::string_view text) {
  platform.window_kit().put_at(w, (INSIDE_COLS - static_cast<int>(text.size())) / 2, row, text);
}

void draw_field(Platform& platform, QsoEntry& qso_form_texts, Settings& settings, WindowId w, int i) {
  const QsoField& f = QSO_FIELDS[i];
  platform.window_kit().set_attr(w, make_attr(settings.ENTRYFG, settings.ENTRYBG));
  platform.window_kit().put_at(w, f.col, f.row, std::string(f.width, FILL_SHADE));
  platform.window_kit().put_at(w, f.col, f.row, qso_text(qso_form_texts, i));
}

void draw_form(Platform& platform, QsoEntry& qso_form_texts, Settings& settings, WindowId w) {
  for (auto& [row, text] : LABELS) put_centred(platform, w, row, text);
  for (int i = 0; i < QSO_FIELD_COUNT; ++i) draw_field(platform, qso_form_texts, settings, w, i);
  platform.window_kit().set_attr(w, make_attr(settings.ENTRYMSG, settings.ENTRYBG));
  for (auto& [row, text] : HELP_LINES) put_centred(platform, w, row, text);
  platform.window_kit().set_attr(w, make_attr(settings.ENTRYKEY, settings.ENTRYBG));
}

void set_text(QsoEntry& qso_form_texts, int i, std::string_view text) {
  char* t = qso_text(qso_form_texts, i);
  size_t n = std::min<size_t>(text.size(), QSO_FIELDS[i].width);
  std::memcpy(t, text.data(), n);
  t[n] = '\0';
}

// Runs the fields until the form ends.
void edit_form(Platform& platform, QsoEntry& qso_form_texts, Settings& settings, QsoForm& qso_form, Waiter& wait_loop,
               WindowId w) {
  int i = 0;
  for (;;) {
    const QsoField& f = QSO_FIELDS[i];
    EntryField field;
    field.window = w;
    field.col = f.col;
    field.row = f.row;
    field.length = f.width;
    field.mask = "*";
    field.fill = FILL_SHADE;
    field.attr = make_attr(settings.ENTRYFG, settings.ENTRYBG);
    field.clear_on_first_char = true;
    field.end_at_last_position = true;
    std::string text = qso_text(qso_form_texts, i);
    int key = edit_field(platform, field, text, wait_loop.idle_keys(), nullptr,
                         [&qso_form, &f](int k, std::string& t) { return qso_form.qso_form_keys(k, t, f.width); });
    set_text(qso_form_texts, i, text);
    switch (key) {
      case keys::ENTER:
        if (++i == QSO_FIELD_COUNT) return;
        break;
      case keys::DOWN: i = (i + 1) % QSO_FIELD_COUNT; break;
      case keys::UP: i = (i + QSO_FIELD_COUNT - 1) % QSO_FIELD_COUNT; break;
      case keys::PGUP:
        qso_form_texts = QsoEntry{};
        for (int j = 0; j < QSO_FIELD_COUNT; ++j) draw_field(platform, qso_form_texts, settings, w, j);
        i = 0;
        break;
      case keys::PGDN: return;
      default: break;
    }
  }
}

}  // namespace

int QsoForm::yes_no_popup(std::initializer_list<std::string_view> lines, int beeps) {
  OwnedWindow w = popups.open_popup();
  for (int i = 0; i < beeps; ++i) sound.beep();
  if (w.ok()) {
    int row = 0;
    for (std::string_view line : lines) platform.window_kit().put_at(w.id(), 0, row++, line);
  }
  return notices.wait_key();
}

int QsoForm::qso_form_keys(int key, std::string& text, int width) {
  if (key == keys::ESC) return keys::PGDN;
  if (key == keys::ALT('C')) return keys::PGUP;
  if (key == keys::ALT('D')) {
    char date[12];
    windows.date_string(date);
    // A date cut to a ten-place field would be a wrong date: those refuse it.
    if (width >= DATE_CHARS)
      text = date;
    else
      sound.beep();
    return keys::HOME;
  }
  if (key == keys::ALT('T')) {
    char time[9];
    windows.time_string(time);
    text.assign(time, TIME_CHARS);
    return keys::HOME;
  }
  if (key == keys::ALT('W')) {
    // The station of the window's link, once it has had one.
    const std::string& station = windows.record(windows.shown_window()).station;
    if (station.empty() || static_cast<int>(station.size()) > width)
      sound.beep();
    else
      text = station;
    return keys::HOME;
  }
  return key;
}

void QsoForm::qso_form() {
  const int n = windows.shown_window();
  // Each window's form keeps its own contact; the command window's is the session's.
  QsoEntry& qso_form_texts = n == CMDWIN ? this->qso_form_texts : stream_forms_[n - 1];
  {
    OwnedWindow form = popups.open_form_window("< Pelmor QSO Logger >");
    if (!form.ok()) return;
    draw_form(platform, qso_form_texts, settings, form.id());
    edit_form(platform, qso_form_texts, settings, *this, wait_loop, form.id());
  }
  WindowLog& rec = window_logs.record(n);
  int differed = 0;
  bool all_empty = true;
  for (int i = 0; i < QSO_FIELD_COUNT; ++i) {
    const char* form = qso_text(qso_form_texts, i);
    char* kept = qso_text(rec.qso, i);
    if (std::strcmp(form, kept) != 0) ++differed;
    std::strcpy(kept, form);
    if (*form) all_empty = false;
  }
  if (differed) rec.flags |= QSO_OPEN_FLAG;
  if (all_empty) {
    clear_qso_entry(n);
    return;
  }
  if (!(rec.flags & QSO_OPEN_FLAG)) return;
  int result = qso_log.save(n);
  if (result == QSO_SAVED || result == QSO_REFUSED) clear_qso_entry(n);
}

int QsoForm::ask_external_logger() {
  int key = yes_no_popup({" Do you want to use the external log", " program you have identified?  [Y/n]"}, 0);
  return key == 'n' || key == 'N';
}

bool QsoForm::qso_logs_open() {
  for (int n = 0; n <= windows.top_window() && n < MAX_OUTPUT_WINDOWS; ++n)
    if (window_logs.record(n).flags & QSO_OPEN_FLAG) return true;
  return false;
}

int QsoForm::qso_logs_open_warning() {
  int key = yes_no_popup({" WARNING:  YOU HAVE QSO LOGS OPEN!!!", " You might want to save them first....",
                          " Do you REALLY want to do this? [y/N]"},
                         3);
  return key == 'y' || key == 'Y';
}

void QsoForm::clear_qso_entry(int window) {
  WindowLog& rec = window_logs.window_log(window);
  rec.qso = QsoEntry{};
  rec.flags &= static_cast<uint8_t>(~QSO_OPEN_FLAG);
}
