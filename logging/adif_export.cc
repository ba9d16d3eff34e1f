#include "logging/adif_export.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "logging/adif.h"
#include "logging/qso_log.h"
#include "platform/files.h"

namespace {
bool put(FILE* out, const std::string& text) { return std::fwrite(text.data(), 1, text.size(), out) == text.size(); }

int write_failed(FILE* err) {
  fprintf(err, "pelmor: cannot write the ADIF text: %s\n", strerror(errno ? errno : EIO));
  return 1;
}
}  // namespace

int export_adif(std::string_view path, FILE* out, FILE* err) {
  const std::string name(path);
  if (name == "-") {
    fprintf(err, "pelmor: --adif reads a QSO log file, not standard input\n");
    return 1;
  }
  // A FIFO could hold the open, a device never end.
  OpenError error;
  FilePtr f = open_regular_for_reading(name.c_str(), error);
  if (!f) {
    fprintf(err, "pelmor: cannot read %s: %s\n", name.c_str(), error.reason.c_str());
    return 1;
  }
  // Record by record: the memory of one, whatever the length of the log.
  QsoLineReader lines(f.get());
  std::string_view line;
  const bool header = lines.next(line) && is_qso_log_header(line);
  if (!header && !lines.failed()) {
    fprintf(err, "pelmor: %s is not a Pelmor QSO log (its first line is not \"*** Pelmor QSO LOG ***\")\n",
            name.c_str());
    return 1;
  }
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char created[20];
  std::strftime(created, sizeof created, "%Y%m%d %H%M%S", &utc);
  errno = 0;
  if (header && !put(out, adif_header(PELMOR_VERSION, created))) return write_failed(err);
  QsoRecordReader records;
  while (header && lines.next(line))
    if (records.line(line) && !put(out, adif_record(records.record()))) return write_failed(err);
  if (lines.failed()) {
    fprintf(err, "pelmor: cannot read %s: %s\n", name.c_str(), strerror(errno ? errno : EIO));
    return 1;
  }
  if (records.end() && !put(out, adif_record(records.record()))) return write_failed(err);
  if (fflush(out) != 0) return write_failed(err);
  if (lines.cut() + records.left_out() > 0)
    fprintf(err, "pelmor: %s: %lld lines too long for a QSO log were cut or left out\n", name.c_str(),
            lines.cut() + records.left_out());
  return 0;
}
