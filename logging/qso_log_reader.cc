#include "logging/qso_log_reader.h"

#include <cerrno>
#include <cstring>

namespace {
// The label of a record line: the field it names, -1 for none.
int field_of(std::string_view line, std::string_view& value) {
  for (int i = 0; i < QSO_FIELD_COUNT; ++i) {
    std::string_view prefix = QSO_FIELDS[i].log_prefix;
    if (line.starts_with(prefix)) {
      value = line.substr(prefix.size());
      return i;
    }
  }
  return -1;
}
}  // namespace

bool QsoRecordReader::line(std::string_view text) {
  if (text.empty()) {
    if (!in_record_) return false;
    in_record_ = false;
    complete_ = true;
    return true;
  }
  if (!in_record_) {
    // The finished record's buffers are kept for the next: no allocation per record.
    for (std::string& f : record_.field) f.clear();
    record_.other_lines.clear();
    in_record_ = true;
    complete_ = false;
    bytes_ = 0;
  }
  if (bytes_ + text.size() > QSO_RECORD_LONGEST) {
    ++left_out_;
    return false;
  }
  bytes_ += text.size();
  std::string_view value;
  int f = field_of(text, value);
  // A label seen twice within a record starts no new one: the file keeps
  // records apart only by empty lines.
  if (f < 0 || !record_.field[f].empty())
    record_.other_lines.emplace_back(text);
  else
    record_.field[f] = value;
  return false;
}

bool QsoRecordReader::end() {
  if (!in_record_) return false;
  in_record_ = false;
  complete_ = true;
  return true;
}

QsoLineReader::QsoLineReader(FILE* file) : file_(file), chunk_(std::make_unique<char[]>(CHUNK)) {}

bool QsoLineReader::fill() {
  if (at_ < used_) return true;
  if (ended_) return false;
  errno = 0;
  used_ = std::fread(chunk_.get(), 1, CHUNK, file_);
  at_ = 0;
  if (used_ == 0) {
    ended_ = true;
    failed_ = std::ferror(file_) != 0;
    return false;
  }
  return true;
}

namespace {
// The first line end or Ctrl-Z in [begin, begin + n), or nullptr.
const char* line_stop(const char* begin, size_t n) {
  const char* nl = static_cast<const char*>(std::memchr(begin, '\n', n));
  const char* z = static_cast<const char*>(std::memchr(begin, '\x1a', nl ? static_cast<size_t>(nl - begin) : n));
  return z ? z : nl;
}
}  // namespace

bool QsoLineReader::next(std::string_view& line) {
  line_.clear();
  while (skipping_) {
    if (!fill()) return false;
    const char* begin = chunk_.get() + at_;
    const char* stop = line_stop(begin, used_ - at_);
    if (!stop) {
      at_ = used_;
      continue;
    }
    skipping_ = false;
    at_ += static_cast<size_t>(stop - begin);
    if (*stop == '\x1a') {
      ended_ = true;
      used_ = at_ = 0;
      return false;
    }
    ++at_;
  }
  bool ended_line = false;
  while (fill()) {
    const char* begin = chunk_.get() + at_;
    const size_t left = used_ - at_;
    const char* stop = line_stop(begin, left);
    const size_t n = stop ? static_cast<size_t>(stop - begin) : left;
    // One more for the carriage return of a line end.
    const size_t room = QSO_LINE_LONGEST + 1 - line_.size();
    if (n > room) {
      // Handed out at once; the rest of the line is passed over at the next call.
      line_.append(begin, room);
      line_.resize(QSO_LINE_LONGEST);
      at_ += room;
      skipping_ = true;
      ++cut_;
      line = line_;
      return true;
    }
    line_.append(begin, n);
    at_ += n;
    if (!stop) continue;
    if (*stop == '\x1a') {
      // The text ends here; a last line without its end still counts.
      ended_ = true;
      used_ = at_ = 0;
      break;
    }
    ++at_;
    ended_line = true;
    break;
  }
  if (!ended_line && line_.empty()) return false;
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  if (line_.size() > QSO_LINE_LONGEST) {
    line_.resize(QSO_LINE_LONGEST);
    ++cut_;
  }
  line = line_;
  return true;
}
