// The main loop: clock, one received entry, the congestion test, one key.
#pragma once
#include <cstdint>

// When the loop last drew and looked at keys, and how many passes went by
// without reading the clock.
struct MainLoopState {
  int passes_unclocked = 0;
  int64_t last_flush_ms = 0;
  int64_t last_key_check_ms = 0;
};

extern MainLoopState main_loop_state;

// Runs the session until the program ends.
[[noreturn]] void iowatch();
// One pass; returns false when it found nothing to do.
bool iowatch_pass();
// One extended key by its scan code, as the key table says.
void dispatch_scan_code(int scan);
