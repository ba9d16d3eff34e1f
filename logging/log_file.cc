#include "logging/log_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

bool LogFile::open(std::string_view path, bool create_new) {
  close();
  name_ = std::string(path);
  error_.clear();
  failed_ = false;
  used_ = 0;
  OpenError error;
  FilePtr f = open_for_writing(name_.c_str(), create_new ? WriteMode::CREATE_NEW : WriteMode::APPEND, error);
  if (!f) {
    error_ = error.reason;
    return false;
  }
  // The buffer here is the only one: a flush is one write to the system.
  std::setvbuf(f.get(), nullptr, _IONBF, 0);
  file_ = std::move(f);
  if (!buffer_) buffer_ = std::make_unique<char[]>(BUFFER_BYTES);
  return true;
}

void LogFile::fail(int err) {
  if (failed_) return;
  failed_ = true;
  // After resume() the first reason stays: it is the one the operator is told.
  if (error_.empty()) error_ = std::strerror(err ? err : EIO);
  used_ = 0;
}

bool LogFile::drain() {
  if (!file_ || failed_) return !failed_;
  size_t done = 0;
  while (done < used_) {
    errno = 0;
    size_t n = std::fwrite(buffer_.get() + done, 1, used_ - done, file_.get());
    if (n == 0) {
      if (errno == EINTR) {
        std::clearerr(file_.get());
        continue;
      }
      fail(errno);
      return false;
    }
    done += n;
  }
  used_ = 0;
  return true;
}

void LogFile::write(std::string_view text) {
  if (!file_ || failed_) return;
  // The text between line feeds goes in whole; a line feed goes in as CR LF.
  while (!text.empty()) {
    if (used_ + 2 > BUFFER_BYTES && !drain()) return;
    const size_t n = std::min(text.size(), BUFFER_BYTES - used_ - 1);
    const char* lf = static_cast<const char*>(std::memchr(text.data(), '\n', n));
    const size_t run = lf ? static_cast<size_t>(lf - text.data()) : n;
    std::memcpy(buffer_.get() + used_, text.data(), run);
    used_ += run;
    text.remove_prefix(run);
    if (!lf) continue;
    buffer_[used_++] = '\r';
    buffer_[used_++] = '\n';
    text.remove_prefix(1);
  }
}

bool LogFile::flush() {
  if (!file_) return !failed_;
  if (!drain()) return false;
  errno = 0;
  if (std::fflush(file_.get()) != 0) {
    fail(errno);
    return false;
  }
  return true;
}

bool LogFile::close() {
  if (!file_) return !failed_;
  bool ok = flush();
  errno = 0;
  FILE* f = file_.release();
  if (std::fclose(f) != 0 && ok) {
    fail(errno);
    ok = false;
  }
  return ok;
}
