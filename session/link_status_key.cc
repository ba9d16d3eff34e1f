#include "session/link_status_key.h"

#include "link/own_tnc.h"
#include "link/port.h"
#include "services/sound.h"
#include "tnc/station.h"

std::vector<LinkStatus> station_link_status(const tnc::Station& station) {
  std::vector<LinkStatus> links;
  for (int n = 1; n <= tnc::Station::STREAMS; ++n) {
    const tnc::DataLink& link = station.stream_link(n);
    if (link.idle()) continue;
    const tnc::LinkStats st = link.stats();
    LinkStatus l;
    l.stream = n;
    l.station = link.peer().text();
    for (const tnc::Ax25Address& hop : link.path()) l.path += (l.path.empty() ? "" : ",") + hop.text();
    l.state = std::string(tnc::link_state_name(link.state()));
    l.modulo = st.modulo;
    l.vs = link.vs();
    l.vr = link.vr();
    l.va = link.va();
    l.srt_ms = st.srt_ms;
    l.t1_ms = st.t1_ms;
    l.retries = st.retries;
    l.frames_sent = st.frames_sent;
    l.frames_received = st.frames_received;
    l.rej_sent = st.rej_sent;
    l.rej_received = st.rej_received;
    l.rnr_sent = st.rnr_sent;
    l.rnr_received = st.rnr_received;
    l.resets = st.resets;
    l.window = st.window;
    l.n1 = st.n1;
    l.srej = st.srej;
    l.bytes_waiting = st.bytes_waiting;
    links.push_back(std::move(l));
  }
  return links;
}

bool StationLinks::present() const { return dynamic_cast<const OwnTnc*>(port.tnc.get()) != nullptr; }

std::vector<LinkStatus> StationLinks::link_status() {
  auto* own = dynamic_cast<OwnTnc*>(port.tnc.get());
  if (!own) return {};
  return station_link_status(own->station());
}

void LinkStatusKey::run(int) {
  if (!links.present()) {
    sound.beep();
    return;
  }
  window.show(links);
}
