// S in the scrollback viewer: the whole line store of a window appended to a
// text file as one dated block, after the session log's text, so that a save
// into the log's own file lands after what was logged.
#pragma once

// Asks for a file name and appends lines 0 to last_line of window n's store to
// it as one dated block; a file that does not open or take it is reported.
void save_scrollback(int n, int last_line);
