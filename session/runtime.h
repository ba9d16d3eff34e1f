// The real platform services of the running program, and their release in order.
#pragma once

// Signal handlers, terminal keyboard, clock and console.
void start_runtime();
// The speaker the SOUND setting asks for, once the settings are known.
void start_speaker();
// Window mode: the window kit takes the screen; false when it cannot.
bool take_screen();
// The window kit gives the screen back.
void release_screen();
// Puts everything back (terminal modes, screen) and ends with code.
[[noreturn]] void end_process(int code);
// The same after memory ran out: everything put back, then the message on
// standard error, code 1.
[[noreturn]] void end_out_of_memory();
