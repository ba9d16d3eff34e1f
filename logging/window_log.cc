#include "logging/window_log.h"

LoggingState logging_state;

WindowLog& window_log(int n) { return logging_state.windows[output_window_number(n)]; }
