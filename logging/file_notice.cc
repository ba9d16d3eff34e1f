#include "logging/file_notice.h"

#include <string>

#include "platform/platform.h"
#include "screen/notices.h"
#include "screen/prompt.h"
#include "wait/wait.h"

namespace {
struct FileErrorWindow {
  OwnedWindow win = open_prompt({10, 7, 61, 12});
  FileErrorWindow(std::string_view what, std::string_view name, std::string_view reason,
                  std::string_view consequence) {
    if (!win.ok()) return;
    const WindowId w = win.id();
    screen().put_at(w, 0, 0, std::string(" ") + std::string(what));
    screen().put_at(w, 0, 1, std::string(" ") + std::string(name));
    screen().put_at(w, 0, 2, std::string(" ") + std::string(reason));
    screen().put_at(w, 0, 3, std::string(" ") + std::string(consequence));
  }
};
}  // namespace

void file_error_notice(std::string_view what, std::string_view name, std::string_view reason,
                       std::string_view consequence) {
  FileErrorWindow notice(what, name, reason, consequence);
  wait_key();
}

void file_error_pause(std::string_view what, std::string_view name, std::string_view reason,
                      std::string_view consequence, int ticks) {
  FileErrorWindow notice(what, name, reason, consequence);
  wait_ticks(ticks);
}
