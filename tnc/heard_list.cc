#include "tnc/heard_list.h"

#include <algorithm>
#include <cstdio>

namespace tnc {

std::string heard_path_text(const Ax25Address& call, const std::vector<Ax25Address>& path) {
  std::string text = call.text();
  int last_repeated = -1;
  for (size_t i = 0; i < path.size(); ++i)
    if (path[i].flag) last_repeated = static_cast<int>(i);
  for (size_t i = 0; i < path.size(); ++i) {
    text += (i == 0 ? " VIA " : ",") + path[i].text();
    if (static_cast<int>(i) == last_repeated) text += "*";
  }
  return text;
}

void HeardList::heard(const Ax25Frame& f, const Daytime& clock, int64_t now_ms) {
  auto it = std::find_if(heard_.begin(), heard_.end(), [&](const Heard& h) { return h.call.same_station(f.source); });
  Heard h;
  if (it != heard_.end()) {
    h = *it;
    heard_.erase(it);
  }
  h.call = f.source;
  h.call.flag = false;
  h.path = f.digipeaters;
  h.clock_known = clock.any_known();
  h.clock_seconds = clock.seconds(now_ms);
  h.heard_ms = now_ms;
  ++h.frames;
  if (f.type == Ax25Type::SABME || f.type == Ax25Type::XID) h.v22 = true;
  heard_.insert(heard_.begin(), h);
  if (heard_.size() > SIZE) heard_.pop_back();
}

bool HeardList::speaks_v22(const Ax25Address& call) const {
  return std::any_of(heard_.begin(), heard_.end(), [&](const Heard& h) { return h.v22 && h.call.same_station(call); });
}

std::vector<std::string> HeardList::lines(int64_t now_ms) const {
  std::vector<std::string> out;
  for (const Heard& h : heard_) {
    std::string text = h.call.text();
    text.resize(std::max<size_t>(text.size(), 10), ' ');
    if (h.clock_known) {
      text += daytime_format(h.clock_seconds) + " ";
    } else {
      int64_t ago = std::max<int64_t>(0, now_ms - h.heard_ms) / 1000;
      char age[32];
      std::snprintf(age, sizeof age, "%02lld:%02lld:%02lld ago ", static_cast<long long>(ago / 3600),
                    static_cast<long long>(ago / 60 % 60), static_cast<long long>(ago % 60));
      text += age;
    }
    text += std::to_string(h.frames) + (h.frames == 1 ? " frame" : " frames");
    if (h.v22) text += ", v2.2";
    if (!h.path.empty()) text += ", " + heard_path_text(h.call, h.path).substr(h.call.text().size() + 1);
    out.push_back(std::move(text));
  }
  return out;
}

}  // namespace tnc
