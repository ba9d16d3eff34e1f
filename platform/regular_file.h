// Opening a file that is to be read from its start to its end.
#pragma once
#include <cstdio>
#include <string_view>

// The file at path opened for reading ("rb"), or nullptr when it cannot be
// opened or is not a regular file: a directory has no lines, and a FIFO or a
// device may never end. A FIFO without a writer does not hold the open. The
// caller closes what it gets.
std::FILE* open_regular_file(std::string_view path);
