#include "screen/scrollback.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "config/settings.h"
#include "kit/keys.h"
#include "kit/platform.h"
#include "screen/layout.h"
#include "screen/popup.h"
#include "screen/prompt.h"
#include "kit/entry_field.h"
#include "kit/utf8.h"
#include "services/sound.h"
#include "wait/wait.h"

ScrollbackPage::ScrollbackPage(int last_line, int cursor_row, int page_rows)
    : last_(std::max(last_line, 0)), page_rows_(std::max(page_rows, 2)), rows_(static_cast<size_t>(page_rows_)) {
  const int r = std::clamp(cursor_row, 0, page_rows_ - 1);
  show_lines(0, std::max(0, last_ - r), last_);
  at_bottom_ = true;
}

void ScrollbackPage::show_lines(int first_row, int from, int to) {
  count_ = first_row;
  for (int r = 0; r < first_row; ++r) rows_[r] = BLANK;
  for (int i = from; i <= to && count_ < page_rows_; ++i) rows_[count_++] = i;
  top_ = from;
  bottom_ = to;
}

void ScrollbackPage::show_from_below(int from, int to) {
  show_lines(to - from + 1 < page_rows_ ? 1 : 0, from, to);
  at_top_ = false;
  at_bottom_ = bottom_ == last_;
}

bool ScrollbackPage::up() {
  if (at_top_) return false;
  int fresh = MARKER;
  if (top_ > 0)
    fresh = --top_;
  else
    at_top_ = true;
  if (count_ > 0 && rows_[0] == BLANK) {
    // The blank row a short last page starts with takes the line: it is no line
    // of the store, and scrolling it down would show a gap that is not there.
    rows_[0] = fresh;
    return true;
  }
  if (count_ == page_rows_) {
    --count_;
    --bottom_;
    at_bottom_ = false;
  }
  std::copy_backward(rows_.begin(), rows_.begin() + count_, rows_.begin() + count_ + 1);
  rows_[0] = fresh;
  ++count_;
  return true;
}

bool ScrollbackPage::down() {
  if (at_bottom_) return false;
  ++bottom_;
  if (count_ == page_rows_) {
    if (rows_[0] >= 0) ++top_;
    std::copy(rows_.begin() + 1, rows_.end(), rows_.begin());
    --count_;
  }
  rows_[count_++] = bottom_;
  at_top_ = false;
  at_bottom_ = bottom_ == last_;
  return true;
}

bool ScrollbackPage::page_up() {
  if (at_top_) return false;
  const int from = top_ - page_rows_;
  if (from <= 0) return home();
  show_lines(0, from, from + page_rows_ - 1);
  at_top_ = false;
  at_bottom_ = false;
  return true;
}

bool ScrollbackPage::home() {
  if (at_top_) return false;
  rows_[0] = MARKER;
  count_ = 1;
  for (int i = 0; i <= last_ && count_ < page_rows_; ++i) rows_[count_++] = i;
  top_ = 0;
  bottom_ = count_ - 2;
  at_top_ = true;
  at_bottom_ = bottom_ == last_;
  return true;
}

bool ScrollbackPage::page_down() {
  if (at_bottom_) return false;
  if (last_ - bottom_ < page_rows_ - 1) return end();
  show_from_below(bottom_ + 1, std::min(bottom_ + page_rows_, last_));
  return true;
}

bool ScrollbackPage::end() {
  if (at_bottom_) return false;
  show_from_below(std::max(0, last_ - (page_rows_ - 1)), last_);
  return true;
}

void ScrollbackPage::go_to(int line) {
  line = std::clamp(line, 0, last_);
  if (last_ - line < page_rows_ - 1) {
    show_from_below(std::max(0, last_ - (page_rows_ - 1)), last_);
    return;
  }
  show_lines(0, line, line + page_rows_ - 1);
  at_top_ = false;
  at_bottom_ = bottom_ == last_;
}

std::vector<ViewerRow> viewer_rows(const std::function<std::string_view(int)>& line, int last, int width,
                                   Charset charset) {
  std::vector<ViewerRow> rows;
  rows.reserve(static_cast<size_t>(last) + 1);
  width = std::max(width, 2);  // room for a wide character
  for (int i = 0; i <= last; ++i) {
    const std::string_view text = line(i);
    size_t offset = 0;
    do {
      const size_t take = std::max<size_t>(fit_columns(text.substr(offset), width, charset).bytes, 1);
      const size_t length = std::min(take, text.size() - offset);
      rows.push_back(ViewerRow{i, static_cast<int>(offset), static_cast<int>(length)});
      offset += std::max<size_t>(length, 1);
    } while (offset < text.size());
  }
  return rows;
}

namespace {
// Lower-case ASCII; other bytes as they are, whatever the locale.
constexpr char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where a byte that folds to `first` (lower-case, or a non-letter) stands in
// hay from `from`: eight at a time, as a whole store is looked through.
size_t find_first(std::string_view hay, char first, size_t from) {
  const bool letter = first >= 'a' && first <= 'z';
  if (!letter) {
    if (from >= hay.size()) return std::string_view::npos;
    const void* at = std::memchr(hay.data() + from, first, hay.size() - from);
    return at ? static_cast<size_t>(static_cast<const char*>(at) - hay.data()) : std::string_view::npos;
  }
  // b | 0x20 is first exactly when b is the letter in either case.
  constexpr uint64_t ONES = 0x0101010101010101ull, HIGHS = 0x8080808080808080ull, CASE = 0x2020202020202020ull;
  const uint64_t pattern = ONES * static_cast<uint8_t>(first);
  size_t i = from;
  for (; i + 8 <= hay.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, hay.data() + i, 8);
    const uint64_t x = (word | CASE) ^ pattern;
    if ((x - ONES) & ~x & HIGHS) break;
  }
  for (; i < hay.size(); ++i)
    if ((hay[i] | 0x20) == first) return i;
  return std::string_view::npos;
}

size_t find_folded(std::string_view hay, std::string_view text, size_t from) {
  if (text.empty() || hay.size() < text.size()) return std::string_view::npos;
  const char first = fold(text[0]);
  const size_t last = hay.size() - text.size();
  for (size_t i = find_first(hay, first, from); i != std::string_view::npos && i <= last;
       i = find_first(hay, first, i + 1)) {
    size_t k = 1;
    while (k < text.size() && fold(hay[i + k]) == fold(text[k])) ++k;
    if (k == text.size()) return i;
  }
  return std::string_view::npos;
}
}  // namespace

std::vector<int> matches_in(std::string_view line, std::string_view text) {
  std::vector<int> at;
  for (size_t i = find_folded(line, text, 0); i != std::string_view::npos; i = find_folded(line, text, i + text.size()))
    at.push_back(static_cast<int>(i));
  return at;
}

int find_line(const std::function<std::string_view(int)>& line, int last, int from, bool forward,
              std::string_view text) {
  if (text.empty() || last < 0) return -1;
  const int count = last + 1;
  from = std::clamp(from, -1, count);
  for (int step = 1; step <= count; ++step) {
    int i = forward ? from + step : from - step;
    i = ((i % count) + count) % count;
    if (find_folded(line(i), text, 0) != std::string_view::npos) return i;
  }
  return -1;
}

namespace {
constexpr std::string_view STATUS_TEXT = " SCROLLBACK...press ESC to exit (S to Save) / ? n N to search ";
constexpr std::string_view NOT_FOUND = "not found";

// A frameless viewer window, cleared and open.
OwnedWindow open_viewer_window(Platform& platform, Rect r, Attr attr) {
  OwnedWindow w = define_window(platform.window_kit(), r, Frame::NONE, attr);
  if (!w.ok()) return w;
  platform.window_kit().clear(w.id());
  platform.window_kit().open(w.id());
  platform.window_kit().to_front(w.id());
  return w;
}

bool move(ScrollbackPage& page, int key) {
  switch (key) {
    case keys::UP: return page.up();
    case keys::PGUP: return page.page_up();
    case keys::HOME: return page.home();
    case keys::DOWN: return page.down();
    case keys::PGDN: return page.page_down();
    case keys::END: return page.end();
    default: return false;
  }
}

// Keep this list equal to the cases in move(): a key missing there would only beep, and one
// missing here would never reach it.
bool is_paging_key(int key) {
  switch (key) {
    case keys::UP: case keys::PGUP: case keys::HOME: case keys::DOWN: case keys::PGDN: case keys::END:
      return true;
    default:
      return false;
  }
}

// top_window itself is a valid number; anything out of range falls back to window 0.
int valid_window(Layout& layout, int n) { return (n < 0 || n > layout.top_window || n >= MAX_OUTPUT_WINDOWS) ? 0 : n; }

// The viewer: its two windows over the output window and the status row, the
// page over the rows of the store's lines, and the search.
class Viewer {
 public:
  Viewer(Platform& platform, Settings& settings, LayoutWindows& windows, const WindowRecord& rec, int n)
      : platform(platform), settings(settings), windows(windows), rec(rec), n(n), last_line(rec.current_line) {}

  // False when its windows could not be made.
  bool open() {
    const LayoutPlaces& p = windows.places();
    const Rect status_rect = {p.output.left, p.output.bottom + 1, p.output.right, p.output.bottom + 1};
    // Closed first: a window is made again in place of the one it replaces.
    page_window = OwnedWindow();
    status = OwnedWindow();
    page_window = open_viewer_window(platform, p.output, make_attr(settings.SBFG, settings.SBBG));
    if (!page_window.ok()) return false;
    screen_cols = platform.window_kit().screen_cols();
    screen_rows = platform.window_kit().screen_rows();
    status = open_viewer_window(platform, status_rect, make_attr(settings.STATFG, settings.STATBG));
    if (!status.ok()) return false;
    cols = platform.window_kit().cols(page_window.id());
    // Rows broken as the output window breaks received text.
    platform.window_kit().set_charset(page_window.id(), settings.CHARSET);
    rows = viewer_rows([this](int i) { return line(i); }, last_line, std::max(cols - 1, 1), settings.CHARSET);
    return true;
  }

  std::string_view line(int i) const {
    const char* text = rec.lines.line(i);
    return std::string_view(text, strnlen(text, static_cast<size_t>(rec.lines.width())));
  }

  // The first page: the last rows where the output window showed them.
  void first_page() {
    WindowId out = windows.output_window(n);
    const int cursor_row = out == NO_WINDOW ? 0 : platform.window_kit().cursor_row(out);
    page = ScrollbackPage(static_cast<int>(rows.size()) - 1, cursor_row,
                          platform.window_kit().rows(page_window.id()));
    draw();
  }

  // Laid out again for a screen of another size, the same line on top.
  bool follow_screen_size() {
    Screen& s = platform.window_kit();
    s.follow_terminal_size();
    if (s.screen_cols() == screen_cols && s.screen_rows() == screen_rows) return true;
    windows.follow_screen_size();
    const int top = top_line();
    if (!open()) return false;
    page = ScrollbackPage(static_cast<int>(rows.size()) - 1, 0, platform.window_kit().rows(page_window.id()));
    if (top >= 0) page.go_to(first_row_of(top));
    draw();
    return true;
  }

  void draw() {
    Screen& s = platform.window_kit();
    const WindowId w = page_window.id();
    s.set_attr(w, make_attr(settings.SBFG, settings.SBBG));
    s.clear(w);
    for (int r = 0; r < page.rows(); ++r) {
      const int row = page.row(r);
      // Stored text is drawn as it came, never read as a format.
      if (row == ScrollbackPage::MARKER) {
        s.put_at(w, 0, r, TOP_MARKER);
      } else if (row >= 0) {
        const ViewerRow& v = rows[static_cast<size_t>(row)];
        const std::string_view text = line(v.line);
        s.put_at(w, 0, r, text.substr(static_cast<size_t>(v.offset), static_cast<size_t>(v.length)));
        mark_matches(r, v, text);
      }
    }
    s.goto_xy(w, 0, std::max(page.rows() - 1, 0));
    draw_status(STATUS_TEXT);
  }

  void draw_status(std::string_view text) {
    platform.window_kit().clear(status.id());
    platform.window_kit().put_centered(status.id(), 0, text);
  }

  // Each match of the search in the row, in the viewer's colours swapped.
  void mark_matches(int r, const ViewerRow& v, std::string_view text) {
    if (search.empty()) return;
    Screen& s = platform.window_kit();
    const WindowId w = page_window.id();
    const int size = static_cast<int>(search.size());
    for (int at : matches_in(text, search)) {
      const int from = std::max(at, v.offset), to = std::min(at + size, v.offset + v.length);
      if (from >= to) continue;
      const std::string_view before = text.substr(static_cast<size_t>(v.offset), static_cast<size_t>(from - v.offset));
      const int col = fit_columns(before, INT_MAX, settings.CHARSET).columns;
      s.set_attr(w, make_attr(settings.SBBG, settings.SBFG));
      s.put_at(w, col, r, text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
      s.set_attr(w, make_attr(settings.SBFG, settings.SBBG));
    }
  }

  // The stored line on the page's top row; -1 for the marker alone.
  int top_line() const {
    for (int r = 0; r < page.rows(); ++r)
      if (page.row(r) >= 0) return rows[static_cast<size_t>(page.row(r))].line;
    return -1;
  }

  int first_row_of(int stored_line) const {
    auto at = std::lower_bound(rows.begin(), rows.end(), stored_line,
                               [](const ViewerRow& v, int l) { return v.line < l; });
    return static_cast<int>(at - rows.begin());
  }

  // Moves to the next line holding the search text; false, changing
  // nothing, when no line does.
  bool find(bool forward) {
    if (search.empty()) return false;
    const int from = found >= 0 ? found : (top_line() >= 0 ? top_line() : (forward ? -1 : 0));
    const int hit = find_line([this](int i) { return line(i); }, last_line, from, forward, search);
    if (hit < 0) return false;
    found = hit;
    page.go_to(first_row_of(hit));
    draw();
    return true;
  }

  Platform& platform;
  Settings& settings;
  LayoutWindows& windows;
  const WindowRecord& rec;
  const int n;
  const int last_line;
  OwnedWindow page_window, status;
  int cols = SCREEN_COLS;
  int screen_cols = 0, screen_rows = 0;  // the screen's size the windows were made for
  std::vector<ViewerRow> rows;
  ScrollbackPage page{0, 0};
  std::string search;
  int found = -1;  // the line of the last match, where n and N go on from
};

// The text to search for, asked for in the entry field of the prompts; empty
// when abandoned.
std::string ask_search_text(Platform& platform, Settings& settings, Prompts& prompts, Waiter& wait_loop,
                            const std::string& last, bool forward) {
  OwnedWindow w = prompts.open_prompt({15, 8, 64, 11});
  if (!w.ok()) return {};
  Screen& s = platform.window_kit();
  s.put_at(w.id(), 1, 0, forward ? "Search forward for:" : "Search back for:");
  EntryField f;
  f.window = w.id();
  f.col = 1;
  f.row = 1;
  f.length = SEARCH_LONGEST;
  f.view = 46;
  f.fill = FILL_SHADE;
  f.attr = make_attr(settings.ENTRYFG, settings.ENTRYBG);
  f.clear_on_first_char = true;
  std::string text = last;
  const int key = edit_field(platform, f, text, wait_loop.idle_keys());
  if (key == keys::ESC) return {};
  return text;
}

// The viewer's keys until ESC; false when its windows could not be made.
bool run_viewer(Platform& platform, Settings& settings, Sound& sound, Waiter& wait_loop, LayoutWindows& windows,
                Prompts& prompts, int n, const WindowRecord& rec, ScrollbackSave save, std::string& search_text) {
  Viewer v(platform, settings, windows, rec, n);
  if (!v.open()) return false;
  // Typed as PC glyphs; looked for as the store holds the text, in the TNC's set.
  auto stored_form = [&](const std::string& typed) { return typed_text(typed, settings.CHARSET); };
  v.search = stored_form(search_text);
  v.first_page();
  for (;;) {
    int key = wait_loop.get_key_idle();
    if (!v.follow_screen_size()) return true;
    if (key == keys::ESC) return true;
    if (is_paging_key(key)) {
      v.found = -1;
      if (move(v.page, key))
        v.draw();
      else
        sound.beep();
      continue;
    }
    if (key == 'S' || key == 's') {
      save(n, v.last_line);
      v.draw();
      continue;
    }
    if (key == '/' || key == '?' || key == 'n' || key == 'N') {
      const bool forward = key == '/' || key == 'n';
      if (key == '/' || key == '?') {
        std::string text = ask_search_text(platform, settings, prompts, wait_loop, search_text, forward);
        if (text.empty()) continue;
        const std::string before = v.search;
        v.search = stored_form(text);
        v.found = -1;
        if (!v.find(forward)) {
          // Nothing holds it: the view stays as it was, the text for n and N too.
          v.search = before;
          v.draw_status(NOT_FOUND);
          sound.beep();
          continue;
        }
        search_text = text;
      } else if (!v.find(forward)) {
        v.draw_status(NOT_FOUND);
        sound.beep();
      }
      continue;
    }
    if (!keys::is_extended(key)) sound.beep();
    v.draw_status(STATUS_TEXT);
  }
}
}  // namespace

void Scrollback::browse(int n, ScrollbackSave save) {
  n = valid_window(layout, n);
  if (!layout.records[n].store_ready) {
    sound.beep();
    return;
  }
  if (!run_viewer(platform, settings, sound, wait_loop, windows, prompts, n, layout.records[n], save, search_text_))
    return;
  windows.select_window(n);
  windows.initbar(layout.current_window);
}
