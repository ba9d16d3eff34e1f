// The beacon: BTEXT sent as a UI frame every so many tens of seconds.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tnc {

class Beacon {
 public:
  static constexpr size_t MAX_TEXT = 128;

  // Every n tens of seconds from now on (0: off).
  void set_every(int tens_of_seconds, int64_t now_ms);
  int every() const { return every_; }
  void set_text(std::string_view text) { text_ = std::string(text.substr(0, MAX_TEXT)); }
  const std::string& text() const { return text_; }
  // When it is next due; -1 when off.
  int64_t next_deadline() const { return due_; }
  // True when it is due by now_ms with a text to send; the next one is then scheduled.
  bool due(int64_t now_ms);

 private:
  int every_ = 0;
  int64_t due_ = -1;
  std::string text_;
};

}  // namespace tnc
