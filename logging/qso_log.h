// The QSO log file: a header line, then one record per saved contact, a
// labelled line per filled field and two empty lines after each.
#pragma once
#include <string>
#include <string_view>

#include "logging/qso_fields.h"

class FileNotices;
class LogFile;
class Notices;
class Popups;
class Prompts;
class WindowLogs;
struct Platform;
struct Settings;

constexpr std::string_view QSO_LOG_HEADER = "*** Pelmor QSO LOG ***";

// The record of entry as its lines, each ended by "\n", then "\n\n".
std::string qso_record_text(const QsoEntry& entry);
// What goes before a record appended to a file whose last bytes are tail
// (empty: an empty file): in a QSO log a line end and an empty line, which
// keep records apart, unless the file ends with them already (carriage
// returns aside); in another file only a missing line end.
std::string_view qso_record_lead(std::string_view tail, bool qso_log = true);
// Whether a file whose first line (line end dropped) is this is a QSO log.
bool is_qso_log_header(std::string_view first_line);

// Results of QsoLog::save.
constexpr int QSO_SAVED = 0;
constexpr int QSO_NOT_WRITTEN = 1;  // did not open, or a write failed
constexpr int QSO_REFUSED = 2;      // not a QSO log, and the operator said no
constexpr int QSO_NO_NAME = 3;

class QsoLog {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  QsoLog(Platform& platform, Settings& settings, FileNotices& file_notices, Notices& notices, Popups& popups,
         Prompts& prompts, WindowLogs& window_logs)
      : platform(platform),
        settings(settings),
        file_notices(file_notices),
        notices(notices),
        popups(popups),
        prompts(prompts),
        window_logs(window_logs) {}
  // Asks for the file name, LOGFILE offered; 0 with name set when Enter gave
  // one, 1 otherwise.
  int ask_file_name(std::string& name);
  // Appends window's QsoEntry to the file the operator names. A file that did
  // not take the record is reported with the system's reason.
  int save(int window);

 private:
  // "WARNING!!!", the message and the question; true for y or Y.
  bool use_anyway(const std::string& name);
  // The notice of a record not written; QSO_NOT_WRITTEN.
  int not_written(const LogFile& file);

  Platform& platform;
  Settings& settings;
  FileNotices& file_notices;
  Notices& notices;
  Popups& popups;
  Prompts& prompts;
  WindowLogs& window_logs;
};
