#include "screen/prompt.h"

#include "config/settings.h"
#include "platform/entry_field.h"
#include "platform/platform.h"
#include "screen/popup.h"

PromptWindow::PromptWindow(Rect r)
    : window_(screen().define(r, Frame::DOUBLE, make_attr(settings.ENTRYKEY, settings.ENTRYBG))) {
  if (window_ != NO_WINDOW) screen().open(window_);
}

PromptWindow::~PromptWindow() { clear_and_close(window_); }

int edit_file_name(WindowId w, std::string& name) {
  EntryField f;
  f.window = w;
  f.col = screen().cursor_col(w);
  f.row = screen().cursor_row(w);
  f.length = FILE_NAME_LONGEST;
  f.view = FILE_NAME_CHARS;
  f.mask = "L";
  f.fill = FILL_SHADE;
  f.attr = make_attr(settings.ENTRYFG, settings.ENTRYBG);
  return edit_field(f, name);
}
