#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
    ::close(fd);
    return nullptr;
  }
  FilePtr file(fdopen(fd, "rb"));
  if (!file) ::close(fd);
  return file;
}

FilePtr create_new_file(const char* path) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  FilePtr file(fdopen(fd, "wb"));
  if (!file) ::close(fd);
  return file;
}
