// The start-up's screen stage: the terminal taken over, the title screen, the
// windows built and the typing window ready.
#pragma once

class CommPort;
class LayoutWindows;
class Notices;
class Runtime;
class TypingWindow;
struct Layout;
struct Platform;
struct ProgramState;
struct Settings;

class ScreenStart {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  ScreenStart(Layout& layout, Platform& platform, ProgramState& program, const Settings& settings, CommPort& comm,
              LayoutWindows& windows, Notices& notices, Runtime& runtime, TypingWindow& typing_window)
      : layout(layout),
        platform(platform),
        program(program),
        settings(settings),
        comm(comm),
        windows(windows),
        notices(notices),
        runtime(runtime),
        typing_window(typing_window) {}
  // From the console to the windows, tracing each step; a terminal that
  // curses cannot drive closes the port and ends with code 1.
  void run();

 private:
  void enter_window_mode();

  Layout& layout;
  Platform& platform;
  ProgramState& program;
  const Settings& settings;
  CommPort& comm;
  LayoutWindows& windows;
  Notices& notices;
  Runtime& runtime;
  TypingWindow& typing_window;
};
