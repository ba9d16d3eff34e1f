// The simulator as a KISS TNC: what the host sends is KISS, and on the
// simulated air a station answers a connect to any call, talks back, and other
// stations are heard now and then (UI frames to monitor). The far station runs
// the same data link as Pelmor's own TNC.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "tnc/data_link.h"
#include "tnc/kiss.h"

namespace tncsim {

class KissFarEnd {
 public:
  explicit KissFarEnd(int64_t now_ms, bool heard_frames = true);

  // KISS bytes from the host; returns KISS bytes for it.
  std::string receive(std::string_view bytes, int64_t now_ms);
  // What falls due by now_ms, as KISS bytes for the host.
  std::string tick(int64_t now_ms);
  // When tick() next has work; -1 when nothing waits.
  int64_t next_event_ms() const;

  const tnc::DataLink& link() const { return link_; }

 private:
  void answer(std::string_view line, int64_t now_ms);
  void drain(int64_t now_ms);
  std::string take();

  tnc::DataLink link_;
  tnc::KissDecoder kiss_;
  std::string out_;
  std::string partial_;  // the host's text up to its next CR
  std::deque<std::pair<int64_t, std::string>> answers_;  // due, text
  int64_t hang_up_due_ = -1;
  int64_t frame_due_ = -1;
  int frame_index_ = 0;
  int answer_index_ = 0;
};

}  // namespace tncsim
