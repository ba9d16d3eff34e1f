// Pop-up windows: a double frame in the POPUP colours, opened at once, and the
// one way every window of the program is taken away again (cleared, then closed).
#pragma once
#include "platform/screen.h"

// The middle of the output window, where the connect and window-error pop-ups go.
constexpr Rect POPUP_RECT = {20, 7, 60, 11};

// A framed pop-up at r in the POPUP colours, open; NO_WINDOW when none could be had.
WindowId open_popup(Rect r = POPUP_RECT);
// Clears w and closes it, so that what lay beneath shows again; NO_WINDOW is ignored.
void clear_and_close(WindowId w);
