// Colour names of the PC text-mode palette and the colour slots of Settings.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "config/settings.h"

struct ColorSlot {
  std::string_view name;
  uint8_t Settings::*member;
};

// The 16 names, indexed by palette number (BLACK 0 ... WHITE 15).
extern const std::span<const std::string_view> COLOR_NAMES;
// The 32 slots in the order COLOR lines match them.
extern const std::span<const ColorSlot> COLOR_SLOTS;

// Palette number 0-15 of a colour name (case ignored, in full), or -1.
int color_value(std::string_view name);
// The slot member named name (case ignored, in full), or nullptr.
uint8_t Settings::*color_slot(std::string_view name);
