#include "kit/port_holder.h"

#include <charconv>
#include <cstring>

namespace {

std::string_view next_field(std::string_view& line) {
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    line = {};
    return {};
  }
  size_t end = line.find_first_of(" \t", start);
  std::string_view field = line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  line = end == std::string_view::npos ? std::string_view() : line.substr(end);
  return field;
}

template <typename T>
bool whole_number(std::string_view text, T& value, int base = 10) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

int64_t lock_file_pid(std::string_view content) {
  // HDB UUCP style: ten characters, the PID right-aligned, a newline.
  std::string_view text = content;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
  int64_t pid = 0;
  if (whole_number(text, pid) && pid > 0) return pid;
  // The older binary form: a native int of four bytes and nothing else.
  if (content.size() == sizeof(int32_t)) {
    int32_t binary;
    std::memcpy(&binary, content.data(), sizeof binary);
    if (binary > 0) return binary;
  }
  return 0;
}

int64_t flock_holder_pid(std::string_view proc_locks, unsigned major, unsigned minor, uint64_t inode,
                         int64_t skip_pid) {
  // "1: FLOCK  ADVISORY  WRITE 4321 00:19:7 0 EOF"; a waiter's line has "->"
  // after the number.
  while (!proc_locks.empty()) {
    size_t end = proc_locks.find('\n');
    std::string_view line = proc_locks.substr(0, end);
    proc_locks = end == std::string_view::npos ? std::string_view() : proc_locks.substr(end + 1);
    next_field(line);  // "1:"
    std::string_view kind = next_field(line);
    if (kind == "->") kind = next_field(line);
    if (kind != "FLOCK") continue;
    next_field(line);  // ADVISORY
    next_field(line);  // READ or WRITE
    int64_t pid = 0;
    if (!whole_number(next_field(line), pid)) continue;
    std::string_view where = next_field(line);
    size_t first = where.find(':'), second = where.find(':', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) continue;
    unsigned lock_major = 0, lock_minor = 0;
    uint64_t lock_inode = 0;
    if (!whole_number(where.substr(0, first), lock_major, 16) ||
        !whole_number(where.substr(first + 1, second - first - 1), lock_minor, 16) ||
        !whole_number(where.substr(second + 1), lock_inode))
      continue;
    if (lock_major == major && lock_minor == minor && lock_inode == inode && pid != skip_pid && pid > 0) return pid;
  }
  return 0;
}
