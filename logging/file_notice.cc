#include "logging/file_notice.h"

#include <string>

#include "kit/platform.h"
#include "screen/notices.h"
#include "screen/prompt.h"
#include "wait/wait.h"

namespace {
struct FileErrorWindow {
  OwnedWindow win;
  FileErrorWindow(Platform& platform, Prompts& prompts, std::string_view what, std::string_view name,
                  std::string_view reason, std::string_view consequence)
      : win(prompts.open_prompt({10, 7, 61, 12})) {
    if (!win.ok()) return;
    const WindowId w = win.id();
    platform.window_kit().put_at(w, 0, 0, std::string(" ") + std::string(what));
    platform.window_kit().put_at(w, 0, 1, std::string(" ") + std::string(name));
    platform.window_kit().put_at(w, 0, 2, std::string(" ") + std::string(reason));
    platform.window_kit().put_at(w, 0, 3, std::string(" ") + std::string(consequence));
  }
};
}  // namespace

void FileNotices::file_error_notice(std::string_view what, std::string_view name, std::string_view reason,
                                    std::string_view consequence) {
  FileErrorWindow notice(platform, prompts, what, name, reason, consequence);
  notices.wait_key();
}

void FileNotices::file_error_pause(std::string_view what, std::string_view name, std::string_view reason,
                                   std::string_view consequence, int ticks) {
  FileErrorWindow notice(platform, prompts, what, name, reason, consequence);
  wait_loop.wait_ticks(ticks);
}
