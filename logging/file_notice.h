// The notice of a file that did not take what was written to it.
#pragma once
#include <string_view>

class Prompts;

struct Platform;

class Notices;
class Waiter;

class FileNotices {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  FileNotices(Notices& notices, Waiter& wait_loop, Platform& platform, Prompts& prompts)
      : notices(notices), wait_loop(wait_loop), platform(platform), prompts(prompts) {}
  // A framed notice: what failed, the file's name, the system's reason and what
  // follows from it; waits for a key while the clock runs.
  void file_error_notice(std::string_view what, std::string_view name, std::string_view reason,
                         std::string_view consequence);
  // The same notice closing by itself after `ticks`, for a failure the operator
  // did not wait for: the keys typed meanwhile wait for the program, none is lost.
  void file_error_pause(std::string_view what, std::string_view name, std::string_view reason,
                        std::string_view consequence, int ticks);

 private:
  Notices& notices;
  Waiter& wait_loop;
  Platform& platform;
  Prompts& prompts;
};
