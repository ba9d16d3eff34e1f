// The capture of our own TNC's frames: those the TNC side kept since it was
// last asked, each with the time it passed, into the capture file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "link/tnc_side.h"
#include "platform/capture_file.h"

class KissCapture {
 public:
  // Takes an open capture file.
  explicit KissCapture(CaptureFile file) : file_(std::move(file)) {}
  // The frames, stamped by the monotonic clock, which stands at now_ms.
  void write(const std::vector<TncFrame>& frames, int64_t now_ms);
  // The reason once a write failed (the capture then stops); empty while it goes on.
  const std::string& failure() const { return failure_; }
  // The same, once: true the first time it is asked after the failure.
  bool take_failure(std::string& reason);
  const std::string& name() const { return file_.name(); }

 private:
  CaptureFile file_;
  std::string failure_;
  bool told_ = false;
};
