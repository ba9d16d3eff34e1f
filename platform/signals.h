// Signals only record that they arrived and wake the main thread's poll
// through one self-pipe; the waits turn them into work. Every other thread
// runs with the asynchronous signals blocked, so that they all reach the main
// thread and end its sleep at once.
#pragma once
#include <functional>
#include <thread>

// SIGTERM, SIGHUP (and SIGINT until install_interrupt_handler): request an
// orderly end. SIGWINCH: a resize, taken with take_resize. SIGTSTP: a stop,
// taken with take_stop_request. Crash signals: give the terminal back (screen
// and keyboard modes) and die with the signal.
void install_signal_handlers();
// From now on SIGINT is recorded instead of ending the process.
void install_interrupt_handler();
// Empties the self-pipe; look at the recorded signals after this, never before,
// so that one arriving meanwhile leaves its byte to wake the next wait.
void clear_signal_wake();
bool take_interrupt();          // true once for each SIGINT recorded
bool termination_requested();
int termination_signal();       // SIGTERM or SIGHUP, 0 when none
// The exit code of an end the system asked for: 128 + the signal (SIGTERM when none).
int termination_exit_code();
int signal_fd();                // readable while a signal waits to be served
// An orderly end asked for from within, as if sig had arrived; the first asks wins.
void request_termination(int sig);

// SIGWINCH is recorded for take_resize from now on (the window kit asks for
// it before curses starts, so that curses leaves the signal alone); undone by
// unwatch_resize, which puts the earlier handling back.
void watch_resize();
void unwatch_resize();
// True once after one or more SIGWINCH.
bool take_resize();

// True once after one or more SIGTSTP.
bool take_stop_request();
// Stops the process as SIGTSTP would have, returning once it is continued.
void stop_self();

// A thread that has SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGCHLD and SIGTSTP blocked from
// its first instruction on. Throws std::system_error as std::thread does.
std::thread start_thread_signals_blocked(std::function<void()> body);
