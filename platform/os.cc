#include "platform/os.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace {
constexpr uint64_t LIMIT = std::numeric_limits<uint64_t>::max();

// a * b, or LIMIT where the product would not fit.
uint64_t times(uint64_t a, uint64_t b) { return b != 0 && a > LIMIT / b ? LIMIT : a * b; }
}  // namespace

std::optional<uint64_t> mem_available_bytes(std::string_view meminfo) {
  constexpr std::string_view key = "MemAvailable:";
  size_t at = 0;
  while ((at = meminfo.find(key, at)) != std::string_view::npos) {
    if (at == 0 || meminfo[at - 1] == '\n') break;
    at += key.size();
  }
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = meminfo.substr(at + key.size());
  rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
  uint64_t kb = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), kb);
  if (end == rest.data()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) return LIMIT;
  return times(kb, 1024);
}

uint64_t free_memory_bytes() {
  std::ifstream file("/proc/meminfo");
  if (file) {
    std::stringstream text;
    text << file.rdbuf();
    if (auto bytes = mem_available_bytes(text.str())) return *bytes;
  }
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  if (pages < 0 || page_size < 0) return 0;
  return times(static_cast<uint64_t>(pages), static_cast<uint64_t>(page_size));
}
