#include "logging/qso_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "config/settings.h"
#include "config/text_file.h"
#include "logging/file_notice.h"
#include "logging/qso_fields.h"
#include "platform/entry_field.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "screen/log_file.h"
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

int ask_qso_filename(std::string& name) {
  name.clear();
  // A LOGFILE longer than the field is offered as far as it fits.
  std::string text = settings.LOGFILE.substr(0, FILE_NAME_CHARS);
  int key;
  {
    PromptWindow win({14, 7, 67, 12});
    if (win.ok()) {
      const WindowId w = win.id();
      screen().put(w, "   Please enter the filename now, or if you're");
      screen().goto_xy(w, 0, 1);
      screen().put(w, "   not through with this entry, just press ESC ");
      screen().goto_xy(w, 0, 2);
      screen().put(w, " ");
    }
    key = edit_file_name(win.id(), text);
  }
  if (key != keys::ENTER || text.empty()) return 1;
  name = text;
  return 0;
}

namespace {
enum class Kind { MISSING, QSO_LOG, OTHER };

Kind file_kind(const std::string& name) {
  FilePtr f = open_for_reading(name.c_str());
  if (!f) return Kind::MISSING;
  TextReader reader(f.get());
  char piece[TEXT_PIECE + 1];
  size_t length = 0;
  if (!reader.read_piece(piece, length)) return Kind::OTHER;
  std::string_view line(piece, length);
  if (line.ends_with('\n')) line.remove_suffix(1);
  return is_qso_log_header(line) ? Kind::QSO_LOG : Kind::OTHER;
}

// "WARNING!!!", the message and the question; true for y or Y.
bool use_anyway(const std::string& name) {
  char message[FILE_NAME_CHARS + 40];
  snprintf(message, sizeof message, "File %s is NOT a Pelmor log!", name.c_str());
  int length = std::max(static_cast<int>(strlen(message)), 33);
  int h = length / 2;
  WindowId w = open_popup({38 - h, 7, 42 + h, 11});
  if (w != NO_WINDOW) {
    screen().put_centered(w, 0, "WARNING!!!");
    screen().put_centered(w, 1, message);
    screen().put_centered(w, 2, "Use anyways? [y/N]");
  }
  int key = wait_key();
  clear_and_close(w);
  return key == 'y' || key == 'Y';
}

int not_written(const LogFile& file) {
  file_error_notice("ERROR WRITING QSO LOG:", file.name(), file.error(), "the contact is NOT saved");
  return QSO_NOT_WRITTEN;
}
}  // namespace

int save_qso_entry(int window) {
  std::string name;
  if (ask_qso_filename(name) != 0) return QSO_NO_NAME;
  const Kind kind = file_kind(name);
  if (kind == Kind::OTHER && !use_anyway(name)) return QSO_REFUSED;
  LogFile file;
  // A new file is created only where nothing is: one that is there but could
  // not be read never gets a header in front of its text.
  if (!file.open(name, kind == Kind::MISSING)) return not_written(file);
  if (kind == Kind::MISSING) {
    file.write(QSO_LOG_HEADER);
    file.write("\n");
  }
  file.write(qso_record_text(layout.records[output_window_number(window)].qso));
  if (!file.close()) return not_written(file);
  return QSO_SAVED;
}
