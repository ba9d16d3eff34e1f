#include "tnc/station_output.h"

namespace tnc {

void StationOutput::emit(int w, std::string_view text, TextKind kind) {
  if (text.empty()) return;
  w = static_cast<int>(index(w));
  if (!pieces_.empty() && pieces_.back().window == w && pieces_.back().kind == kind) {
    pieces_.back().text += text;
  } else {
    pieces_.push_back({w, std::string(text), kind});
  }
  Cursor& c = windows_[static_cast<size_t>(w)];
  c.at_line_start = text.back() == '\n';
  c.at_prompt = false;
}

void StationOutput::fresh_line(int w, TextKind kind) {
  if (!at_line_start(w)) emit(w, "\r\n", kind);
}

void StationOutput::line(int w, std::string_view text, TextKind kind) {
  fresh_line(w, kind);
  emit(w, text, kind);
  emit(w, "\r\n", kind);
}

void StationOutput::prompt(int w) {
  fresh_line(w);
  emit(w, "cmd:");
  windows_[index(w)].at_prompt = true;
}

std::vector<WindowText> StationOutput::take() {
  std::vector<WindowText> out;
  out.swap(pieces_);
  return out;
}

std::string StationOutput::take_text() {
  std::string text;
  for (WindowText& p : pieces_) text += p.text;
  pieces_.clear();
  return text;
}

}  // namespace tnc
