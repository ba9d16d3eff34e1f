#include "platform/speaker_off.h"

void OffSpeaker::play(int, int ms) {
  if (ms > 0) pace_.wait(ms);
}
