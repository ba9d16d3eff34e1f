// Taking the terminal for window mode and giving it back.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "kit/screen.h"

// Takes the user's locale for the program; true when its character set is
// UTF-8, the only one in which PC glyphs beyond ASCII can be sent.
bool take_locale_is_utf8();

// False when the terminal on `fd` is smaller than 80 x least_rows or is no
// terminal at all, with the reason (and for 80 x 24 where 25 rows are needed,
// how to get the 25th row) in `message`. A small terminal of type `term` that
// takes the xterm window-size request is first asked to grow, and given
// wait_ms to do it.
bool terminal_size_ok(int fd, std::string& message, std::string_view term = {}, int wait_ms = 0,
                      int least_rows = SCREEN_ROWS);
// What is said of a terminal of cols x rows, smaller than 80 x least_rows: at
// start-up, and in its place when it shrinks meanwhile.
std::string too_small_message(int cols, int rows, int least_rows = SCREEN_ROWS);
// The same for standard output and $TERM, with a second for the resize.
bool terminal_size_ok(std::string& message, int least_rows = SCREEN_ROWS);
// Whether a terminal of this type speaks xterm's private modes and requests.
bool xterm_like(std::string_view term);
// Whether a terminal of this type grows on the xterm window-size request.
bool takes_resize_request(std::string_view term);
// $TERM, empty when unset.
std::string terminal_type();

// The window kit on the controlling terminal (standard output); nullptr when
// curses cannot start on it ($TERM unknown). Destroying it gives the terminal
// back in the modes it had.
std::unique_ptr<Screen> take_over_screen();

// From a crash signal handler: puts the terminal back if a screen holds it.
void release_terminal_after_crash();
