// ALT-S: the link window over the links of our own TNC; a beep with a
// command-mode TNC, which keeps its links to itself.
#pragma once
#include <vector>

#include "screen/link_status.h"
#include "session/key_table.h"

class LinkStatusWindow;
class Sound;
struct Port;
namespace tnc {
class Station;
}

// Each stream with a link, as the link window shows it.
std::vector<LinkStatus> station_link_status(const tnc::Station& station);

// The links of the port's own TNC, read afresh at each redraw.
class StationLinks final : public LinkStatusSource {
 public:
  explicit StationLinks(Port& port) : port(port) {}
  std::vector<LinkStatus> link_status() override;
  // Whether the port runs a TNC of our own.
  bool present() const;

 private:
  Port& port;
};

class LinkStatusKey final : public KeyCommand {
 public:
  LinkStatusKey(LinkStatusWindow& window, StationLinks& links, Sound& sound)
      : window(window), links(links), sound(sound) {}
  void run(int scan) override;

 private:
  LinkStatusWindow& window;
  StationLinks& links;
  Sound& sound;
};
