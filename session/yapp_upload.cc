#include "session/yapp_upload.h"

#include <string>

#include "kit/keys.h"
#include "kit/platform.h"
#include "link/port.h"
#include "screen/layout.h"
#include "screen/notices.h"
#include "screen/prompt.h"
#include "session/yapp_view.h"
#include "tnc/station.h"

namespace {
constexpr Rect UPLOAD_WINDOW = {8, 7, 72, 11};
constexpr int NOTICE_TICKS = 40;
}  // namespace

void YappUploadKey::run(int) {
  tnc::Station* station = own_station(port);
  if (!station) {
    notices.timed_notice({"YAPP goes over Pelmor's own TNC:", "TNC KISS, or --kiss."}, NOTICE_TICKS);
    return;
  }
  if (!station->yapp()) {
    std::string path;
    {
      OwnedWindow window = prompts.open_prompt(UPLOAD_WINDOW);
      if (!window.ok()) return;
      platform.window_kit().put(window.id(), "Upload a file with YAPP: its name...(ESC to abort)");
      windows.new_line(window.id());
      if (prompts.edit_file_name(window.id(), path) == keys::ESC || path.empty()) return;
    }
    std::string reason;
    // On the shown window's link: each stream has its own.
    if (!station->yapp_send(windows.shown_window(), path, platform.clock->now_ms(), reason)) {
      notices.timed_notice({"YAPP: cannot send " + path + ":", reason}, NOTICE_TICKS);
      return;
    }
  }
  view.show_if_running();
}
