#include "link/kiss_capture.h"

#include <algorithm>

bool KissCapture::take_failure(std::string& reason) {
  if (failure_.empty() || told_) return false;
  told_ = true;
  reason = failure_;
  return true;
}

void KissCapture::write(const std::vector<TncFrame>& frames, int64_t now_ms) {
  for (const TncFrame& f : frames)
    if (failure_.empty() && !file_.write(f.bytes, std::max<int64_t>(0, now_ms - f.ms), failure_)) return;
}
