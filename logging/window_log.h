// What logging keeps of each output window: its session log and the contact
// being logged. The screen's record of the window knows nothing of either.
#pragma once
#include <cstdint>

#include "logging/log_file.h"
#include "logging/qso_fields.h"
#include "screen/layout.h"

class LayoutWindows;
struct LoggingState;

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

struct LoggingState {
  WindowLog windows[MAX_OUTPUT_WINDOWS];
  // When the session logs last went to the disk.
  int64_t last_flush_ms = 0;
};

class WindowLogs {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  WindowLogs(LoggingState& logging_state, LayoutWindows& windows) : logging_state(logging_state), windows(windows) {}
  // The logging record of output window n (as output_window_number picks it).
  WindowLog& window_log(int n);

 private:
  LoggingState& logging_state;
  LayoutWindows& windows;
};
