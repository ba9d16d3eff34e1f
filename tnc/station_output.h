// What the station has to say, window by window, in order. Window 0 is the
// command window (prompts, replies, the monitor, every link message); window n
// belongs to stream n. Each window keeps where its cursor stands, so that a
// reply starts on a fresh line and a link message sits right behind a bare
// prompt, as command-mode TNCs print it.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tnc {

// What a piece of text is, for whoever shows it: only our own link messages
// may ring or raise a notice; a BEL in anything else is a glyph.
enum class TextKind {
  Reply,    // echo, prompts, answers to commands
  Monitor,  // frames heard and sent
  Data,     // a peer's text
  Link,     // our own link messages ("*** CONNECTED to", "*** DISCONNECTED")
};

struct WindowText {
  int window = 0;
  std::string text;
  TextKind kind = TextKind::Reply;
};

class StationOutput {
 public:
  // Window 0 and one per stream.
  static constexpr int WINDOWS = 10;

  // text as it is, in window w.
  void emit(int w, std::string_view text, TextKind kind = TextKind::Reply);
  // text on a line of its own.
  void line(int w, std::string_view text, TextKind kind = TextKind::Reply);
  // "cmd:" on a fresh line.
  void prompt(int w);
  // A line end, unless the cursor already stands at a line's start.
  void fresh_line(int w, TextKind kind = TextKind::Reply);
  // Echo off: the operator's own CR took the cursor to a new line.
  void typed_line_end(int w) { windows_[index(w)].at_line_start = true; }

  bool at_line_start(int w) const { return windows_[index(w)].at_line_start; }
  bool at_prompt(int w) const { return windows_[index(w)].at_prompt; }

  // The pieces since the last call, in order.
  std::vector<WindowText> take();
  // The same, as one text (the single-window view).
  std::string take_text();

 private:
  struct Cursor {
    bool at_line_start = true;
    bool at_prompt = false;
  };
  static size_t index(int w) { return w < 0 || w >= WINDOWS ? 0 : static_cast<size_t>(w); }

  std::array<Cursor, WINDOWS> windows_{};
  std::vector<WindowText> pieces_;
};

}  // namespace tnc
