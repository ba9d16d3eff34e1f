// Facts about the system the program runs on.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

// Memory the system can still give the program, in bytes.
uint64_t free_memory_bytes();
// MemAvailable of a /proc/meminfo text, in bytes (saturating, never wrapping).
std::optional<uint64_t> mem_available_bytes(std::string_view meminfo);
