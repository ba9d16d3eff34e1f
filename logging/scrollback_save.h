// S in the scrollback viewer: the whole line store of a window appended to a
// text file as one dated block, after the session log's text, so that a save
// into the log's own file lands after what was logged.
#pragma once

class LayoutWindows;
class Prompts;
class Waiter;
class WindowLogs;
struct Layout;
struct Platform;

class ScrollbackSaver {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  ScrollbackSaver(Layout& layout, WindowLogs& window_logs, Platform& platform, Prompts& prompts, Waiter& wait_loop,
                  LayoutWindows& windows)
      : layout(layout),
        window_logs(window_logs),
        platform(platform),
        prompts(prompts),
        wait_loop(wait_loop),
        windows(windows) {}
  // Asks for a file name and appends lines 0 to last_line of window n's store to
  // it as one dated block; a file that does not open or take it is reported.
  void save_scrollback(int n, int last_line);

 private:
  Layout& layout;
  WindowLogs& window_logs;
  Platform& platform;
  Prompts& prompts;
  Waiter& wait_loop;
  LayoutWindows& windows;
};
