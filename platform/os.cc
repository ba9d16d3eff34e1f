#include "platform/os.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace {
constexpr uint64_t LIMIT = 4294967295u;

uint32_t clamp(uint64_t bytes) { return static_cast<uint32_t>(std::min(bytes, LIMIT)); }
}  // namespace

std::optional<uint32_t> mem_available_bytes(std::string_view meminfo) {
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
  if (ec != std::errc() || end == rest.data()) return std::nullopt;
  if (kb > LIMIT) return clamp(LIMIT);  // and no overflow below
  return clamp(kb * 1024);
}

uint32_t free_memory_bytes() {
  std::ifstream file("/proc/meminfo");
  if (file) {
    std::stringstream text;
    text << file.rdbuf();
    if (auto bytes = mem_available_bytes(text.str())) return *bytes;
  }
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  if (pages < 0 || page_size < 0) return 0;
  return clamp(static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size));
}
