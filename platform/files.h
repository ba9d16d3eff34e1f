// Files opened the way the program needs them, which plain fopen cannot say.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Why a file did not open: whether nothing is there, and the words to show
// ("Is a directory", "Is a FIFO", or the system's own).
struct OpenError {
  bool missing = false;
  std::string reason;
};

// The file at path for reading in binary; nullptr when it cannot be opened or is
// a directory (which opens on Linux but holds no lines).
FilePtr open_for_reading(const char* path);
// The same, with the system's error number in `error` when nullptr comes back
// (EISDIR for a directory), 0 otherwise.
FilePtr open_for_reading(const char* path, int& error);
// The same for a file that is to be read to its end: nullptr too for anything
// but a regular file, as a FIFO or a device may never end. A FIFO without a
// writer does not hold the open.
FilePtr open_regular_for_reading(const char* path);
// The same, saying why nullptr came back.
FilePtr open_regular_for_reading(const char* path, OpenError& error);

// How a file is opened for writing.
enum class WriteMode { APPEND, REPLACE, CREATE_NEW };
// path for writing in binary, without ever waiting in the open: a FIFO, a
// socket, a directory or a block device is refused. A character device
// (/dev/null, a terminal) is taken and stays non-blocking, so that no write
// waits on it either. CREATE_NEW takes only a path where nothing is.
FilePtr open_for_writing(const char* path, WriteMode mode, OpenError& error);

// What stands at path (a link followed), known without opening it.
enum class PathKind { MISSING, REGULAR, DEVICE, REFUSED };
// REFUSED is what open_for_writing would refuse, or a path that cannot be
// looked at; reason then says why.
PathKind path_kind(const char* path, std::string& reason);

// A new file at path for writing in binary; nullptr when anything is there
// already, so that a file that exists but cannot be read is never replaced.
FilePtr create_new_file(const char* path);

// The size and the modification time (seconds since the epoch) of what is at
// path, a link followed; false when nothing is there.
bool file_facts(const char* path, int64_t& size, int64_t& mtime_seconds);

// Renames from to, only where nothing is called to: a file that appeared
// meanwhile is never replaced. false with the system's reason.
bool rename_no_replace(const char* from, const char* to, std::string& reason);
