#include "logging/window_log.h"

#include "screen/layout.h"

WindowLog& WindowLogs::window_log(int n) { return logs_[windows.output_window_number(n)]; }
