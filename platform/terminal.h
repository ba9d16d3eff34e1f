// Taking the terminal for window mode and giving it back.
#pragma once
#include <memory>
#include <string>

#include "platform/screen.h"

// Takes the user's locale for the program; true when its character set is
// UTF-8, the only one in which PC glyphs beyond ASCII can be sent.
bool take_locale_is_utf8();

// False when the terminal on `fd` (standard output by default) is smaller than
// 80 x 25 or is no terminal at all, with the reason in `message`.
bool terminal_size_ok(std::string& message);
bool terminal_size_ok(int fd, std::string& message);

// The window kit on the controlling terminal (standard output); nullptr when
// curses cannot start on it ($TERM unknown). Destroying it gives the terminal
// back in the modes it had.
std::unique_ptr<Screen> take_over_screen();

// From a crash signal handler: puts the terminal back if a screen holds it.
void release_terminal_after_crash();
