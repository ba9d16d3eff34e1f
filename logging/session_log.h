// The session log (ALT-L): the prompt, opening and closing stamps, and keeping
// what was logged on disk. The body of the log is written by the received-text
// and echo paths of the screen.
#pragma once

// ALT-L: opens the current output window's log after asking for its name, or
// closes it.
void toggle_session_log();
// The opening stamp, or with closing the closing one, at the current date and time.
void write_log_stamp(int window, bool closing);
// Closing stamp, every output stream flushed, the file closed. Leaves the
// logging flag alone. False when something written was lost; the log file
// keeps the system's reason.
bool close_session_log(int window);
// From the main loop: with the receive queue dry, hands the logged text to the
// system, at most once a second; a failed write is reported once and ends the
// log.
void session_log_tick(bool receive_dry);
// Milliseconds until session_log_tick has text due for the disk, -1 when none.
int session_log_due_ms();
// Hands every open log's text to the system now (before a child program runs).
void flush_session_logs();
// Closes every open log with its stamp, without a word on screen (the program
// is being stopped).
void close_session_logs_quietly();
// The notice of a failed write: the file, the system's reason, logging off;
// it closes by itself, and keys typed meanwhile wait for the program.
void show_log_write_error(int window);
