// The program-wide records, all back at their start values in one call, so
// that nothing one test leaves behind reaches the next.
#pragma once

// The settings, the port (closed first), the layout, the program flags, the
// platform services, received text, echo and typing and the main loop's
// timing; each record reassigned whole.
void reset_program_state();
