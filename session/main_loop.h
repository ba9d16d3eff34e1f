// The main loop: clock, one received entry, the congestion test, one key.
#pragma once

// Runs the session until the program ends.
[[noreturn]] void iowatch();
// One pass; returns false when it found nothing to do.
bool iowatch_pass();
// One extended key by its scan code, as the key table says.
void dispatch_scan_code(int scan);
