// A QSO log read a line at a time: the records come out as each one is
// complete, so that a log of any length takes the memory of one record.
#pragma once
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "logging/qso_fields.h"

// One record of the log: the thirteen texts as written, empty when absent.
struct QsoRecord {
  std::string field[QSO_FIELD_COUNT];
  std::vector<std::string> other_lines;  // lines no label claims, kept for COMMENT
};

// No log the form writes comes near these; past them the rest of a line, or
// the further lines of a record, are left out (and counted), so that a file
// without line ends or empty lines cannot take all memory.
constexpr size_t QSO_LINE_LONGEST = 64 * 1024;
constexpr size_t QSO_RECORD_LONGEST = 1024 * 1024;

// The records from the lines after the header. A record is the lines between
// empty ones; a line takes the field its label names, or goes to other_lines
// (so does a label seen twice within a record).
class QsoRecordReader {
 public:
  // One line, its line end dropped. True when it ended a record, which is in
  // record() until the next call.
  bool line(std::string_view text);
  // The end of the text: true when it ended a record.
  bool end();
  const QsoRecord& record() const { return record_; }
  // How many lines were left out of records longer than QSO_RECORD_LONGEST.
  long long left_out() const { return left_out_; }

 private:
  QsoRecord record_;
  bool in_record_ = false;
  bool complete_ = false;  // record_ holds a finished record
  size_t bytes_ = 0;
  long long left_out_ = 0;
};

// The lines of a QSO log file as they are read: each without its line end
// ("\n" or "\r\n"), a Ctrl-Z ending the text. A line longer than
// QSO_LINE_LONGEST comes cut, at once: the first line of a file without line
// ends is known after that many bytes.
class QsoLineReader {
 public:
  explicit QsoLineReader(FILE* file);
  // The next line, valid until the next call; false at the end of the text or
  // at a read error.
  bool next(std::string_view& line);
  // Whether the reading stopped at an error; errno then says which.
  bool failed() const { return failed_; }
  // How many lines came cut.
  long long cut() const { return cut_; }

 private:
  static constexpr size_t CHUNK = 64 * 1024;
  // At least one more byte in the buffer; false at the end.
  bool fill();

  FILE* file_;
  std::unique_ptr<char[]> chunk_;
  size_t used_ = 0, at_ = 0;
  std::string line_;
  bool skipping_ = false;  // the rest of a cut line is still to pass
  bool ended_ = false, failed_ = false;
  long long cut_ = 0;
};
