// Files opened the way the program needs them, which plain fopen cannot say.
#pragma once
#include <cstdio>
#include <memory>

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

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
// A new file at path for writing in binary; nullptr when anything is there
// already, so that a file that exists but cannot be read is never replaced.
FilePtr create_new_file(const char* path);
