#include "screen/port_status.h"

#include <string_view>
#include <vector>

#include "config/settings.h"

namespace {
struct Word {
  std::string text;
  int keep;  // the lowest goes first when the text is too long; 0 always stays
};
}  // namespace

std::string port_status_text(const Settings& settings) {
  const int port = settings.COMMPORT;
  const std::string device = port >= 1 && port <= 4 ? settings.COMDEVICE[port - 1] : std::string();
  const std::string speed = std::to_string(static_cast<long>(settings.PORTSPEED));
  std::vector<Word> words = {{"F1=HELP", 2}, {"COM" + std::to_string(port), 3}};
  if (settings.TNC == TncMode::KISS) words.push_back({"KISS", 0});
  // Raw TCP has no speed and no frame format; RFC 2217 sets the far port's speed.
  if (device.starts_with("socket://")) {
    words.push_back({"TCP", 0});
  } else if (device.starts_with("rfc2217://")) {
    words.push_back({speed, 4});
    words.push_back({"RFC2217", 0});
  } else {
    // The frame format is told at the speeds where the row has always had room for it.
    words.push_back({speed, 4});
    if (settings.PORTSPEED <= 9600) words.push_back({"8N1", 1});
  }
  auto joined = [&] {
    std::string text;
    for (const Word& w : words) text += (text.empty() ? "" : " ") + w.text;
    return text;
  };
  for (std::string text = joined(); text.size() > PORT_STATUS_WIDTH; text = joined()) {
    auto least = words.end();
    for (auto w = words.begin(); w != words.end(); ++w)
      if (w->keep > 0 && (least == words.end() || w->keep < least->keep)) least = w;
    if (least == words.end()) return text.substr(0, PORT_STATUS_WIDTH);
    words.erase(least);
  }
  return joined();
}
