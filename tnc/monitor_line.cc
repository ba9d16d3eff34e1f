#include "tnc/monitor_line.h"

#include <cstdio>

namespace tnc {

std::string ax25_pid_name(uint8_t pid) {
  switch (pid) {
    case 0x01: return "X.25 PLP";
    case 0x06: return "compressed TCP/IP";
    case 0x07: return "uncompressed TCP/IP";
    case 0x08: return "segment";
    case 0xC3: return "TEXNET";
    case 0xC4: return "Link Quality";
    case 0xCA: return "AppleTalk";
    case 0xCB: return "AppleTalk ARP";
    case 0xCC: return "IP";
    case 0xCD: return "ARP";
    case 0xCE: return "FlexNet";
    case 0xCF: return "NET/ROM";
    case 0xF0: return "text";
    default: break;
  }
  char name[16];
  std::snprintf(name, sizeof name, "PID %02X", pid);
  return name;
}

std::string monitor_line(const Ax25Frame& f, const MonitorStyle& style) {
  std::string line = f.source.text() + ">" + f.destination.text();
  if (style.path) {
    // The star marks the last digipeater that has repeated the frame.
    int last_repeated = -1;
    for (size_t i = 0; i < f.digipeaters.size(); ++i)
      if (f.digipeaters[i].flag) last_repeated = static_cast<int>(i);
    for (size_t i = 0; i < f.digipeaters.size(); ++i) {
      line += "," + f.digipeaters[i].text();
      if (static_cast<int>(i) == last_repeated) line += "*";
    }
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
  if (style.sent) line += " [sent]";
  if (!style.stamp.empty()) line += " [" + style.stamp + "]";
  bool shows_text = f.type == Ax25Type::I || f.type == Ax25Type::UI || f.type == Ax25Type::TEST;
  if (!shows_text) return line + "\r\n";
  line += ":";
  if (f.has_pid() && f.pid != AX25_PID_NO_LAYER3) {
    return line + " (" + ax25_pid_name(f.pid) + ", " + std::to_string(f.info.size()) +
           (f.info.size() == 1 ? " byte)\r\n" : " bytes)\r\n");
  }
  std::string text = f.info;
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  if (!text.empty()) line += " ";
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      line += "\r\n";
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  return line + "\r\n";
}

}  // namespace tnc
