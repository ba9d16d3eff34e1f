// Which mode the TNC on the port speaks, guessed from what it sends, so that
// the operator who set the other one hears of it once: KISS frames (FEND ...
// FEND holding an AX.25 address field) where text was expected, or text lines
// and no frame where KISS was.
#pragma once
#include <cstdint>
#include <string_view>

#include "tnc/kiss.h"

namespace tnc {

// Each fits one row of a notice (74 columns).
constexpr std::string_view KISS_TNC_HINT = "This looks like a KISS TNC: use --kiss, or TNC KISS in pelmor.cfg.";
constexpr std::string_view COMMAND_TNC_HINT = "This looks like a command-mode TNC: drop --kiss, or set TNC COMMAND.";

class ModeHint {
 public:
  // Two frames this close together are no accident of line noise.
  static constexpr int64_t FRAME_PAIR_MS = 5000;
  // How long after Enter a KISS TNC has had its chance to send a frame.
  static constexpr int64_t QUIET_AFTER_ENTER_MS = 10000;

  // Bytes from the TNC, in any chunking, in either mode.
  void received(std::string_view bytes, int64_t now_ms);
  // The operator pressed Enter.
  void entered(int64_t now_ms);
  // The hint for a TNC that does not speak the mode set (kiss: TNC KISS is
  // set), once it is due by now_ms and never again; empty otherwise.
  std::string_view take_hint(bool kiss, int64_t now_ms);
  // When take_hint(kiss, ...) may next have something without new input; -1: not
  // before more comes.
  int64_t due_ms(bool kiss) const;

 private:
  KissDecoder decoder_;
  bool in_frame_ = false;    // between FENDs: frame bytes, not text
  int line_chars_ = 0;       // printable characters of the text line so far
  int text_lines_ = 0;       // lines of text outside frames
  bool frames_seen_ = false;  // a frame with an AX.25 address field came
  int64_t last_frame_ms_ = -1;
  bool frame_pair_ = false;  // two of them within FRAME_PAIR_MS
  int64_t quiet_due_ms_ = -1;  // Enter's wait for a frame ends here
  bool said_ = false;
};

}  // namespace tnc
