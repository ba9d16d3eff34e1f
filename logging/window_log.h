// What logging keeps of each output window: its session log and the contact
// being logged. The screen's record of the window knows nothing of either.
#pragma once
#include <cstdint>
#include <span>

#include "logging/log_file.h"
#include "logging/qso_fields.h"
#include "screen/layout.h"

class LayoutWindows;

constexpr uint8_t LOGGING_FLAG = 0x01;
constexpr uint8_t QSO_OPEN_FLAG = 0x02;

// Who spoke last in a session log, so that each change of speaker gets its header.
enum class LogSpeaker : uint8_t { NOBODY, OPERATOR, TNC };

struct WindowLog {
  QsoEntry qso{};
  LogSpeaker last_speaker = LogSpeaker::NOBODY;
  LogFile log_file;
  uint8_t flags = 0;
};

// Every output window's logging record, kept here for the objects that log.
class WindowLogs {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  explicit WindowLogs(LayoutWindows& windows) : windows(windows) {}
  // The logging record of output window n (as output_window_number picks it).
  WindowLog& window_log(int n);
  // The record of window n itself (0 to MAX_OUTPUT_WINDOWS - 1), open or not.
  WindowLog& record(int n) { return logs_[n]; }
  std::span<WindowLog, MAX_OUTPUT_WINDOWS> records() { return logs_; }

 private:
  LayoutWindows& windows;
  WindowLog logs_[MAX_OUTPUT_WINDOWS];
};
