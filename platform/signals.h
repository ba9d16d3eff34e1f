// Signals only record that they arrived; the waits turn them into work.
#pragma once

// SIGTERM, SIGHUP (and SIGINT until install_interrupt_handler): request an orderly end. Crash signals: run the crash cleanup
// (terminal restore) and die with the signal.
void install_signal_handlers();
// From now on SIGINT is recorded instead of ending the process.
void install_interrupt_handler();
bool take_interrupt();          // true once for each SIGINT recorded
bool termination_requested();
int termination_signal();       // SIGTERM or SIGHUP, 0 when none
int signal_fd();                // readable while a signal waits to be served
// An orderly end asked for from within, as if sig had arrived; the first asks wins.
void request_termination(int sig);
// Must be async-signal-safe enough to put the terminal back.
void set_crash_cleanup(void (*cleanup)());
