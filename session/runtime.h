// The real platform services of the running program, and their release in order.
#pragma once

// Terminal keyboard, clock and console; the speaker once the settings are known.
void start_runtime();
void start_speaker();
// Window mode: the window kit takes the screen, and gives it back.
bool take_screen();
void release_screen();
// Puts everything back (terminal modes, screen) and ends with code.
[[noreturn]] void end_process(int code);
