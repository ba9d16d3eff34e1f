#include "logging/qso_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "config/settings.h"
#include "config/text_file.h"
#include "kit/entry_field.h"
#include "kit/keys.h"
#include "kit/platform.h"
#include "logging/file_notice.h"
#include "logging/log_file.h"
#include "logging/qso_fields.h"
#include "logging/window_log.h"
#include "platform/files.h"
#include "screen/notices.h"
#include "screen/popup.h"
#include "screen/prompt.h"

std::string qso_record_text(const QsoEntry& entry) {
  std::string text;
  for (int i = 0; i < QSO_FIELD_COUNT; ++i) {
    const char* value = qso_text(entry, i);
    if (!*value) continue;
    text += QSO_FIELDS[i].log_prefix;
    text += value;
    text += '\n';
  }
  text += "\n\n";
  return text;
}

bool is_qso_log_header(std::string_view first_line) { return first_line.starts_with(QSO_LOG_HEADER); }

int QsoLog::ask_file_name(std::string& name) {
  name.clear();
  // Offered whole, however long: a cut name could append to another file.
  std::string text = settings.LOGFILE;
  int key;
  {
    OwnedWindow win = prompts.open_prompt({14, 7, 67, 12});
    if (win.ok()) {
      const WindowId w = win.id();
      platform.window_kit().put(w, "   Please enter the filename now, or if you're");
      platform.window_kit().goto_xy(w, 0, 1);
      platform.window_kit().put(w, "   not through with this entry, just press ESC ");
      platform.window_kit().goto_xy(w, 0, 2);
      platform.window_kit().put(w, " ");
    }
    key = prompts.edit_file_name(win.id(), text);
  }
  if (key != keys::ENTER || text.empty()) return 1;
  name = text;
  return 0;
}

namespace {
enum class Kind { MISSING, QSO_LOG, OTHER, REFUSED };

// What the file at name is, and, for one that is there, what must go before a
// record appended to it. Nothing is opened that could hold the program: a
// FIFO or a directory is refused with its reason, a device is no QSO log.
struct Target {
  Kind kind = Kind::MISSING;
  std::string reason;
  std::string_view lead;
};

Target look_at(const std::string& name) {
  Target t;
  switch (path_kind(name.c_str(), t.reason)) {
    case PathKind::MISSING:
      return t;
    case PathKind::REFUSED:
      t.kind = Kind::REFUSED;
      return t;
    case PathKind::DEVICE:
      t.kind = Kind::OTHER;
      return t;
    case PathKind::REGULAR:
      break;
  }
  OpenError error;
  FilePtr f = open_regular_for_reading(name.c_str(), error);
  if (!f) {
    // A file that is there but cannot be read never gets a header in front.
    t.kind = error.missing ? Kind::MISSING : Kind::REFUSED;
    t.reason = error.reason;
    return t;
  }
  TextReader reader(f.get());
  char piece[TEXT_PIECE + 1];
  size_t length = 0;
  t.kind = Kind::OTHER;
  if (reader.read_piece(piece, length)) {
    std::string_view line(piece, length);
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (is_qso_log_header(line)) t.kind = Kind::QSO_LOG;
  }
  char tail[4];
  size_t got = 0;
  if (std::fseek(f.get(), -static_cast<long>(sizeof tail), SEEK_END) == 0 || std::fseek(f.get(), 0, SEEK_SET) == 0)
    got = std::fread(tail, 1, sizeof tail, f.get());
  t.lead = qso_record_lead(std::string_view(tail, got), t.kind == Kind::QSO_LOG);
  return t;
}
}  // namespace

std::string_view qso_record_lead(std::string_view tail, bool qso_log) {
  std::string text;
  for (char c : tail)
    if (c != '\r') text += c;
  if (tail.empty() || text.ends_with("\n\n")) return "";
  if (text.ends_with('\n')) return qso_log ? "\n" : "";
  return qso_log ? "\n\n" : "\n";
}

bool QsoLog::use_anyway(const std::string& name) {
  const std::string message = "File " + name + " is NOT a Pelmor log!";
  // A name too long for the screen is cut by the window, not refused.
  int length = std::min(std::max(static_cast<int>(message.size()), 33), SCREEN_COLS - 6);
  int h = length / 2;
  OwnedWindow w = popups.open_popup({38 - h, 7, 42 + h, 11});
  if (w.ok()) {
    platform.window_kit().put_centered(w.id(), 0, "WARNING!!!");
    platform.window_kit().put_centered(w.id(), 1, message);
    platform.window_kit().put_centered(w.id(), 2, "Use anyways? [y/N]");
  }
  int key = notices.wait_key();
  return key == 'y' || key == 'Y';
}

int QsoLog::not_written(const LogFile& file) {
  file_notices.file_error_notice("ERROR WRITING QSO LOG:", file.name(), file.error(), "the contact is NOT saved");
  return QSO_NOT_WRITTEN;
}

int QsoLog::save(int window) {
  std::string name;
  if (ask_file_name(name) != 0) return QSO_NO_NAME;
  const Target target = look_at(name);
  if (target.kind == Kind::REFUSED) {
    file_notices.file_error_notice("ERROR WRITING QSO LOG:", name, target.reason, "the contact is NOT saved");
    return QSO_NOT_WRITTEN;
  }
  if (target.kind == Kind::OTHER && !use_anyway(name)) return QSO_REFUSED;
  LogFile file;
  // A new file is created only where nothing is: one put there meanwhile
  // never gets a header in front of its text.
  if (!file.open(name, target.kind == Kind::MISSING)) return not_written(file);
  if (target.kind == Kind::MISSING) {
    file.write(QSO_LOG_HEADER);
    file.write("\n");
  }
  // A last line without its end, or a record without its empty line, would
  // take this record into it.
  file.write(target.lead);
  file.write(qso_record_text(window_logs.window_log(window).qso));
  if (!file.close()) return not_written(file);
  return QSO_SAVED;
}
