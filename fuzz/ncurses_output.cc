// The real ncurses output for received bytes on a UTF-8 terminal.
#include "fuzz/ncurses_output.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  start(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return one_input(data, size); }
