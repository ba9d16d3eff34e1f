// The real ncurses output for received bytes on a terminal that is not in UTF-8
// (and may take 0x80-0x9F for C1 controls): nothing but 7-bit bytes is written.
#include "fuzz/ncurses_output.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  start(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return one_input(data, size); }
