#include "tnc/monitor_line.h"

namespace tnc {

std::string monitor_line(const Ax25Frame& f) {
  std::string line = f.source.text() + ">" + f.destination.text();
  // The star marks the last digipeater that has repeated the frame.
  int last_repeated = -1;
  for (size_t i = 0; i < f.digipeaters.size(); ++i)
    if (f.digipeaters[i].flag) last_repeated = static_cast<int>(i);
  for (size_t i = 0; i < f.digipeaters.size(); ++i) {
    line += "," + f.digipeaters[i].text();
    if (static_cast<int>(i) == last_repeated) line += "*";
  }
  if (f.type != Ax25Type::UI) {
    line += " <";
    line += ax25_type_name(f.type);
    if (f.type == Ax25Type::I) line += " S" + std::to_string(f.ns);
    if (f.type == Ax25Type::I || f.type == Ax25Type::RR || f.type == Ax25Type::RNR || f.type == Ax25Type::REJ ||
        f.type == Ax25Type::SREJ)
      line += " R" + std::to_string(f.nr);
    if (f.poll_final) line += f.is_response() ? " F" : " P";
    line += ">";
  }
  std::string text = f.info;
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  bool shows_text = f.type == Ax25Type::I || f.type == Ax25Type::UI || f.type == Ax25Type::TEST;
  if (shows_text || f.type == Ax25Type::UI) {
    line += ":";
    if (!text.empty()) line += " ";
    for (size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (c == '\r') {
        line += "\r\n";
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      } else {
        line += c;
      }
    }
  }
  return line + "\r\n";
}

}  // namespace tnc
