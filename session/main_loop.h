// The main loop: clock, one received entry, the congestion test, one key.
#pragma once

extern bool autobaud;  // ordinary keys go to autobaud_key instead of line_mode_key

[[noreturn]] void iowatch();
// One pass; returns false when it found nothing to do.
bool iowatch_pass();
// One extended key by its scan code, as the key table says.
void dispatch_scan_code(int scan);
