// Every wait of the program goes through here, so that the idle routine, the
// Ctrl-Break work and the screen flush happen wherever the program waits.
#pragma once

using Routine = void (*)();

// Run by every wait that "keeps the clock running" (timed waits, fields, menus).
void set_idle_routine(Routine routine);
// Run by every wait when SIGINT has arrived (Ctrl-Break).
void set_interrupt_routine(Routine routine);
// Run when SIGTERM or SIGHUP asks the program to end; expected not to return.
void set_termination_routine(Routine routine);

// Turns pending signals into their routines. Called by every wait loop pass.
void service_signals();
// service_signals, then the idle routine.
void run_idle();

// Flushes the screen (unless told not to) and sleeps until a key or a signal
// may be ready, extra_fd (when >= 0) is readable, or max_ms pass. Runs no
// routine itself. First takes what the terminal has sent into the keyboard,
// unless the caller knows that nothing can be there.
void wait_for_input(int max_ms, int extra_fd = -1, bool flush = true, bool take_keys = true);

// Until the time of day reaches its next whole second (when the clock redraws).
int ms_to_next_second();

// Blocks until a key is ready and returns its code; signals are served meanwhile,
// the idle routine is not (the clock stands still, as in a plain key read).
int get_key();
// As get_key, running the idle routine while waiting.
int get_key_idle();
// Waits the given number of 1/18.2 s ticks, running the idle routine; keys wait.
void wait_ticks(int ticks);
