#include "link/kiss_capture.h"

#include <algorithm>

void KissCapture::write(const std::vector<TncFrame>& frames, int64_t now_ms) {
  for (const TncFrame& f : frames)
    if (!file_.write(f.bytes, std::max<int64_t>(0, now_ms - f.ms), failure_)) return;
}
