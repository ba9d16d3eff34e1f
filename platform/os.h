// Facts about the system the program runs on.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

// Memory the system can still give the program, at most 4294967295 bytes.
uint32_t free_memory_bytes();
// MemAvailable of a /proc/meminfo text, in bytes and clamped as above.
std::optional<uint32_t> mem_available_bytes(std::string_view meminfo);
