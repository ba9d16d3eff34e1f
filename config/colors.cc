#include "config/colors.h"

#include <array>

#include "config/text_case.h"

namespace {
// clang-format off
constexpr std::array<std::string_view, 16> names = {
    "BLACK", "BLUE",     "GREEN",     "CYAN",       "RED",     "MAGENTA",      "BROWN",  "LIGHTGRAY",
    "DARKGRAY", "LIGHTBLUE", "LIGHTGREEN", "LIGHTCYAN", "LIGHTRED", "LIGHTMAGENTA", "YELLOW", "WHITE",
};

constexpr std::array<ColorSlot, 32> slots = {{
    {"STATFG", &Settings::STATFG},         {"STATBG", &Settings::STATBG},
    {"PRIFG", &Settings::PRIFG},           {"PRIBG", &Settings::PRIBG},
    {"LOCALFG", &Settings::LOCALFG},       {"LOCALBG", &Settings::LOCALBG},
    {"MAINFG", &Settings::MAINFG},         {"MAINBG", &Settings::MAINBG},
    {"MONFG", &Settings::MONFG},           {"MONBG", &Settings::MONBG},
    {"STREAMFG", &Settings::STREAMFG},     {"STREAMBG", &Settings::STREAMBG},
    {"ECHOFG", &Settings::ECHOFG},         {"ECHOBG", &Settings::ECHOBG},
    {"POPUPFG", &Settings::POPUPFG},       {"POPUPBG", &Settings::POPUPBG},
    {"HELPFG", &Settings::HELPFG},         {"HELPBG", &Settings::HELPBG},
    {"SBFG", &Settings::SBFG},             {"SBBG", &Settings::SBBG},
    {"MENUBG", &Settings::MENUBG},         {"MENUFG", &Settings::MENUFG},
    {"MENUBDRBG", &Settings::MENUBDRBG},   {"MENUBDRFG", &Settings::MENUBDRFG},
    {"MENUSELBG", &Settings::MENUSELBG},   {"MENUSELFG", &Settings::MENUSELFG},
    {"MENUFIRSTBG", &Settings::MENUFIRSTBG}, {"MENUFIRSTFG", &Settings::MENUFIRSTFG},
    {"ENTRYFG", &Settings::ENTRYFG},       {"ENTRYBG", &Settings::ENTRYBG},
    {"ENTRYKEY", &Settings::ENTRYKEY},     {"ENTRYMSG", &Settings::ENTRYMSG},
}};
// clang-format on
}  // namespace

const std::span<const std::string_view> COLOR_NAMES = names;
const std::span<const ColorSlot> COLOR_SLOTS = slots;

int color_value(std::string_view name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (same_ignoring_case(name, names[i])) return static_cast<int>(i);
  return -1;
}

uint8_t Settings::*color_slot(std::string_view name) {
  for (const ColorSlot& slot : slots)
    if (same_ignoring_case(name, slot.name)) return slot.member;
  return nullptr;
}
