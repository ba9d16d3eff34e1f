#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
// What a thing that is no regular file is, in the words the operator is shown.
std::string what_it_is(mode_t mode) {
  if (S_ISDIR(mode)) return std::strerror(EISDIR);
  if (S_ISFIFO(mode)) return "Is a FIFO";
  if (S_ISSOCK(mode)) return "Is a socket";
  if (S_ISBLK(mode)) return "Is a block device";
  if (S_ISCHR(mode)) return "Is a device";
  return "Not a regular file";
}

bool writable_kind(mode_t mode) { return S_ISREG(mode) || S_ISCHR(mode); }

FilePtr failed(OpenError& error, int number) {
  error.missing = number == ENOENT;
  error.reason = std::strerror(number);
  return nullptr;
}

// The same for a call on an open fd, which is closed.
FilePtr failed_closing(OpenError& error, int fd) {
  const int number = errno;
  ::close(fd);
  return failed(error, number);
}

FilePtr refused(OpenError& error, int fd, mode_t mode) {
  if (fd >= 0) ::close(fd);
  error.missing = false;
  error.reason = what_it_is(mode);
  return nullptr;
}

FilePtr as_file(int fd, const char* how, OpenError& error) {
  FilePtr file(fdopen(fd, how));
  if (!file) return failed_closing(error, fd);
  return file;
}
}  // namespace

FilePtr open_for_reading(const char* path) {
  int error;
  return open_for_reading(path, error);
}

FilePtr open_for_reading(const char* path, int& error) {
  FilePtr file(std::fopen(path, "rb"));
  error = file ? 0 : errno;
  struct stat st;
  if (file && fstat(fileno(file.get()), &st) == 0 && S_ISDIR(st.st_mode)) {
    file.reset();
    error = EISDIR;
  }
  return file;
}

FilePtr open_regular_for_reading(const char* path) {
  OpenError error;
  return open_regular_for_reading(path, error);
}

FilePtr open_regular_for_reading(const char* path, OpenError& error) {
  error = {};
  // Looked at before the open: opening a device can act on it (a serial port
  // raises DTR), and opening a FIFO can wait for a writer.
  struct stat st;
  if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return refused(error, -1, st.st_mode);
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return failed(error, errno);
  // Something else may have been put there meanwhile.
  if (fstat(fd, &st) != 0) return failed_closing(error, fd);
  if (!S_ISREG(st.st_mode)) return refused(error, fd, st.st_mode);
  if (fcntl(fd, F_SETFL, 0) != 0) return failed_closing(error, fd);
  return as_file(fd, "rb", error);
}

FilePtr open_for_writing(const char* path, WriteMode mode, OpenError& error) {
  error = {};
  struct stat st;
  // A directory must say so, not "File exists" as O_EXCL would.
  if (::stat(path, &st) == 0 && !writable_kind(st.st_mode)) return refused(error, -1, st.st_mode);
  int flags = O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (mode == WriteMode::APPEND) flags |= O_APPEND;
  if (mode == WriteMode::REPLACE) flags |= O_TRUNC;
  if (mode == WriteMode::CREATE_NEW) flags |= O_EXCL;
  int fd = ::open(path, flags, 0666);
  if (fd < 0) return failed(error, errno);
  if (fstat(fd, &st) != 0) return failed_closing(error, fd);
  if (!writable_kind(st.st_mode)) return refused(error, fd, st.st_mode);
  // A regular file takes its writes blocking, as any file; O_APPEND stays.
  if (S_ISREG(st.st_mode) && fcntl(fd, F_SETFL, flags & O_APPEND) != 0) return failed_closing(error, fd);
  return as_file(fd, mode == WriteMode::APPEND ? "ab" : "wb", error);
}

PathKind path_kind(const char* path, std::string& reason) {
  reason.clear();
  struct stat st;
  if (::stat(path, &st) != 0) {
    if (errno == ENOENT) return PathKind::MISSING;
    reason = std::strerror(errno);
    return PathKind::REFUSED;
  }
  if (S_ISREG(st.st_mode)) return PathKind::REGULAR;
  if (S_ISCHR(st.st_mode)) return PathKind::DEVICE;
  reason = what_it_is(st.st_mode);
  return PathKind::REFUSED;
}

FilePtr create_new_file(const char* path) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  FilePtr file(fdopen(fd, "wb"));
  if (!file) ::close(fd);
  return file;
}

bool file_facts(const char* path, int64_t& size, int64_t& mtime_seconds) {
  struct stat st;
  if (stat(path, &st) != 0) return false;
  size = static_cast<int64_t>(st.st_size);
  mtime_seconds = static_cast<int64_t>(st.st_mtime);
  return true;
}

bool rename_no_replace(const char* from, const char* to, std::string& reason) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  int error = errno;
  if (error == EINVAL || error == ENOSYS) {
    // A file system without the flag: a hard link is made only where nothing is.
    if (link(from, to) == 0) {
      unlink(from);
      return true;
    }
    error = errno;
  }
  reason = std::strerror(error);
  return false;
}
