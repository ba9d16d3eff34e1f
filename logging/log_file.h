// A text file appended to with CR LF line ends (the session log, the QSO
// log): text gathered in a buffer and handed to the system only when asked or
// when the buffer is full, the first write error kept with the system's reason.
#pragma once
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"

class LogFile {
 public:
  LogFile() = default;
  LogFile(LogFile&&) = default;
  LogFile& operator=(LogFile&&) = default;
  ~LogFile() { close(); }

  // Opens path for appending (a missing file is created), or with create_new
  // only a file that is not there yet. False, with the reason in error(), when
  // it does not open; a FIFO or a directory is refused without waiting.
  bool open(std::string_view path, bool create_new = false);
  bool is_open() const { return file_ != nullptr; }
  explicit operator bool() const { return is_open(); }

  // Appends text; each line feed goes out as CR LF. Nothing happens after a
  // write error or while closed.
  void write(std::string_view text);
  void put(char c) {
    if (!file_ || failed_) return;
    if (c == '\n' || used_ + 2 > BUFFER_BYTES) {
      write(std::string_view(&c, 1));
      return;
    }
    buffer_[used_++] = c;
  }

  // Hands what is buffered to the system. False when that fails (now or before).
  bool flush();
  // Flushes and closes; false when anything written since open was lost. A
  // closed file stays closed, a failed one is closed all the same.
  bool close();

  // Whether a write has failed since open; the file then takes nothing more.
  bool failed() const { return failed_; }
  // Takes text again after a failure (what was lost stays lost), so that a
  // last closing line may still be tried; error() keeps the reason.
  void resume() { failed_ = false; }
  // The system's reason for the failure, as strerror gives it.
  const std::string& error() const { return error_; }
  // The name the file was opened with.
  const std::string& name() const { return name_; }
  // Whether text waits in the buffer.
  bool pending() const { return used_ > 0; }

 private:
  static constexpr size_t BUFFER_BYTES = 64 * 1024;
  void fail(int err);
  bool drain();

  FilePtr file_;
  std::string name_;
  std::string error_;
  bool failed_ = false;
  size_t used_ = 0;
  std::unique_ptr<char[]> buffer_;
};
