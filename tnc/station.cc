#include "tnc/station.h"

#include <algorithm>

#include "tnc/command_words.h"
#include "tnc/daytime.h"
#include "tnc/monitor_line.h"

namespace tnc {
namespace {

bool parse_int(std::string_view text, int* value) {
  if (text.empty() || text.size() > 6) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

}  // namespace

// The order decides between abbreviations that two names share.
std::span<const Station::Command> Station::commands() {
  static constexpr Command TABLE[] = {
      {"MYcall", &Station::cmd_mycall, "MYcall [call[-ssid]]"},
      {"Connect", &Station::cmd_connect, "Connect call [VIA digi[,digi...]]"},
      {"CONVerse", &Station::cmd_converse, "CONVerse (or K): text mode; Ctrl-C returns"},
      {"K", &Station::cmd_converse, ""},
      {"CHeck", &Station::cmd_link_number, "CHeck n (10 s, 0 off)"},
      {"Disconnect", &Station::cmd_disconnect, "Disconnect"},
      {"DAYtime", &Station::cmd_daytime, "DAYtime [YYMMDDHHMM[SS]]"},
      {"Monitor", &Station::cmd_monitor, "Monitor [ON|OFF]"},
      {"MHeard", &Station::cmd_mheard, "MHeard"},
      {"MAxframe", &Station::cmd_link_number, "MAxframe n (1-127)"},
      {"Unproto", &Station::cmd_unproto, "Unproto call [VIA digi[,digi...]]"},
      {"BEacon", &Station::cmd_beacon, "BEacon EVERY n (10 s, 0 off)"},
      {"BText", &Station::cmd_btext, "BText text"},
      {"ECho", &Station::cmd_echo, "ECho [ON|OFF]"},
      {"Paclen", &Station::cmd_link_number, "Paclen n (1-256)"},
      {"PErsist", &Station::cmd_kiss_number, "PErsist n (0-255)"},
      {"POrt", &Station::cmd_port, "POrt n: the KISS port (0-15)"},
      {"FRack", &Station::cmd_link_number, "FRack n (1-15 s)"},
      {"FUlldup", &Station::cmd_fulldup, "FUlldup [ON|OFF]"},
      {"RETry", &Station::cmd_link_number, "RETry n (1-15)"},
      {"RESptime", &Station::cmd_link_number, "RESptime n (100 ms, 0-255)"},
      {"TXdelay", &Station::cmd_kiss_number, "TXdelay n (10 ms, 0-255)"},
      {"TXTail", &Station::cmd_kiss_number, "TXTail n (10 ms, 0-255)"},
      {"SLottime", &Station::cmd_kiss_number, "SLottime n (10 ms, 0-255)"},
      {"Help", &Station::cmd_help, "Help (or ?)"},
      {"?", &Station::cmd_help, ""},
  };
  return TABLE;
}


Station::Station(int64_t now_ms, const StationOptions& options)
    : kiss_port_(std::clamp(options.kiss_port, 0, KISS_MAX_PORT)),
      link_(Ax25Address{}, settings_),
      clock_set_ms_(now_ms),
      now_ms_(now_ms) {
  std::string reason;
  if (!ax25_parse_address(options.mycall, &mycall_, &reason)) ax25_parse_address("NOCALL", &mycall_, &reason);
  link_.set_mycall(mycall_);
  ax25_parse_address("CQ", &unproto_, &reason);
}

// ---- output ----

void Station::emit(std::string_view text) {
  if (text.empty()) return;
  terminal_out_ += text;
  at_line_start_ = text.back() == '\n';
  at_prompt_ = false;
}

void Station::line(std::string_view text) {
  if (!at_line_start_) emit("\r\n");
  emit(text);
  emit("\r\n");
}

void Station::prompt() {
  if (!at_line_start_) emit("\r\n");
  emit("cmd:");
  at_prompt_ = true;
}

void Station::bad_parameter() { line("?bad parameter"); }

std::string Station::take_terminal_output() {
  std::string out;
  out.swap(terminal_out_);
  return out;
}

std::string Station::take_modem_output() {
  std::string out;
  out.swap(modem_out_);
  return out;
}

std::string Station::stamp() const {
  if (!clock_known_) return {};
  return " " + daytime_format(clock_seconds_ + (now_ms_ - clock_set_ms_) / 1000);
}

// ---- the terminal ----

void Station::terminal_input(std::string_view bytes, int64_t now) {
  now_ms_ = now;
  for (char c : bytes) key(c, now);
  after_link(now);
}

void Station::key(char c, int64_t now) {
  TypedKey k = input_.key(c, converse_, echo_);
  emit(k.echo);
  switch (k.kind) {
    case TypedKey::Kind::LineEnded:
      if (!echo_) at_line_start_ = true;
      if (k.converse) converse_line(k.line, now);
      else execute(k.line, now);
      break;
    case TypedKey::Kind::Interrupted:
      converse_ = false;
      prompt();
      break;
    case TypedKey::Kind::Nothing:
      break;
  }
}

void Station::execute(std::string_view text, int64_t now) {
  text = command_trim(text);
  if (text.empty()) {
    prompt();
    return;
  }
  size_t space = text.find_first_of(" \t");
  std::string_view word = text.substr(0, space);
  std::string_view arg = space == std::string_view::npos ? std::string_view() : command_trim(text.substr(space));
  for (const Command& c : commands()) {
    if (command_matches(word, c.name)) {
      current_name_ = c.name;
      (this->*c.handler)(arg, now);
      if (!converse_) prompt();
      return;
    }
  }
  line("?EH");
  prompt();
}

void Station::converse_line(std::string_view text, int64_t now) {
  std::string payload(text);
  payload += '\r';
  if (link_.idle()) {
    send_ui(payload);
  } else if (link_.state() != LinkState::AwaitingRelease) {
    link_.send(payload, now);  // while the connect is pending it waits for the link
  }
}

// ---- commands ----

void Station::on_off(std::string_view name, std::string_view arg, bool* flag) {
  std::string a = command_upper(arg);
  if (a.empty()) {
    line(std::string(name) + (*flag ? " ON" : " OFF"));
  } else if (a == "ON" || a == "OFF") {
    line(std::string(name) + " was " + (*flag ? "ON" : "OFF"));
    *flag = a == "ON";
  } else {
    bad_parameter();
  }
}

bool Station::number(std::string_view name, std::string_view arg, int low, int high, int* value) {
  if (arg.empty()) {
    line(std::string(name) + " " + std::to_string(*value));
    return false;
  }
  int v = 0;
  if (!parse_int(arg, &v) || v < low || v > high) {
    bad_parameter();
    return false;
  }
  line(std::string(name) + " was " + std::to_string(*value));
  *value = v;
  return true;
}

void Station::cmd_mycall(std::string_view arg, int64_t) {
  if (arg.empty()) {
    line("MYCALL " + mycall_.text());
    return;
  }
  Ax25Address call;
  std::string reason;
  if (!ax25_parse_address(arg, &call, &reason)) {
    bad_parameter();
    return;
  }
  line("MYCALL was " + mycall_.text());
  mycall_ = call;
  if (link_.idle()) link_.set_mycall(mycall_);
}

bool Station::parse_path(std::string_view text, Ax25Address* call, std::vector<Ax25Address>* path,
                         std::string* reason) {
  size_t space = text.find_first_of(" \t");
  std::string_view first = text.substr(0, space);
  std::string_view rest = space == std::string_view::npos ? std::string_view() : command_trim(text.substr(space));
  if (!ax25_parse_address(first, call, reason)) return false;
  path->clear();
  if (rest.empty()) return true;
  size_t gap = rest.find_first_of(" \t");
  std::string via = command_upper(rest.substr(0, gap));
  if (via != "VIA" && via != "V") {
    *reason = "VIA expected";
    return false;
  }
  std::string_view digis = gap == std::string_view::npos ? std::string_view() : command_trim(rest.substr(gap));
  if (digis.empty()) {
    *reason = "VIA names no digipeater";
    return false;
  }
  while (!digis.empty()) {
    size_t comma = digis.find_first_of(", \t");
    Ax25Address d;
    if (!ax25_parse_address(digis.substr(0, comma), &d, reason)) return false;
    path->push_back(d);
    if (path->size() > static_cast<size_t>(AX25_MAX_DIGIPEATERS)) {
      *reason = "at most eight digipeaters";
      return false;
    }
    if (comma == std::string_view::npos) break;
    digis = command_trim(digis.substr(comma + 1));
    while (!digis.empty() && digis.front() == ',') digis = command_trim(digis.substr(1));
  }
  return true;
}

std::string Station::path_text(const Ax25Address& call, const std::vector<Ax25Address>& path) const {
  std::string text = call.text();
  for (size_t i = 0; i < path.size(); ++i) text += (i == 0 ? " VIA " : ",") + path[i].text();
  return text;
}

void Station::cmd_connect(std::string_view arg, int64_t now) {
  if (arg.empty()) {
    bool up = link_.state() == LinkState::Connected || link_.state() == LinkState::TimerRecovery;
    line(up ? "Link state is: CONNECTED to " + link_.peer().text() : "Link state is: DISCONNECTED");
    return;
  }
  if (!link_.idle()) {
    line("?already connected to " + link_.peer().text());
    return;
  }
  Ax25Address call;
  std::vector<Ax25Address> path;
  std::string reason;
  if (!parse_path(arg, &call, &path, &reason)) {
    bad_parameter();
    return;
  }
  // SABME only to a station heard speaking v2.2; others get SABM.
  bool v22 = std::any_of(heard_.begin(), heard_.end(),
                         [&](const Heard& h) { return h.v22 && h.call.same_station(call); });
  apply_link_settings();
  link_.set_mycall(mycall_);
  link_.connect(call, path, v22, now);
}

void Station::cmd_disconnect(std::string_view, int64_t now) {
  if (link_.idle()) {
    line("?not connected");
    return;
  }
  link_.disconnect(now);
}

void Station::cmd_converse(std::string_view, int64_t) { converse_ = true; }

void Station::cmd_monitor(std::string_view arg, int64_t) { on_off("MONITOR", arg, &monitor_); }

void Station::cmd_echo(std::string_view arg, int64_t) { on_off("ECHO", arg, &echo_); }

void Station::cmd_unproto(std::string_view arg, int64_t) {
  if (arg.empty()) {
    line("UNPROTO " + path_text(unproto_, unproto_path_));
    return;
  }
  Ax25Address call;
  std::vector<Ax25Address> path;
  std::string reason;
  if (!parse_path(arg, &call, &path, &reason)) {
    bad_parameter();
    return;
  }
  line("UNPROTO was " + path_text(unproto_, unproto_path_));
  unproto_ = call;
  unproto_path_ = path;
}

void Station::cmd_beacon(std::string_view arg, int64_t now) {
  auto show = [&] { return "BEACON EVERY " + std::to_string(beacon_every_); };
  if (arg.empty()) {
    line(show());
    return;
  }
  size_t space = arg.find_first_of(" \t");
  std::string how = command_upper(arg.substr(0, space));
  std::string_view n = space == std::string_view::npos ? std::string_view() : command_trim(arg.substr(space));
  int every = 0;
  if ((how != "EVERY" && how != "E") || !parse_int(n, &every) || every > 255) {
    bad_parameter();
    return;
  }
  line(std::string("BEACON was EVERY ") + std::to_string(beacon_every_));
  beacon_every_ = every;
  beacon_due_ = every > 0 ? now + every * 10000LL : -1;
}

void Station::cmd_btext(std::string_view arg, int64_t) {
  if (arg.empty()) {
    line("BTEXT " + btext_);
    return;
  }
  line("BTEXT was " + btext_);
  btext_ = std::string(arg.substr(0, 128));
}

void Station::cmd_mheard(std::string_view, int64_t) {
  if (heard_.empty()) {
    line("(no stations heard)");
    return;
  }
  for (const Heard& h : heard_) {
    std::string text = h.call.text();
    text.resize(std::max<size_t>(text.size(), 10), ' ');
    if (h.clock_known) text += daytime_format(h.clock_seconds) + " ";
    text += std::to_string(h.frames) + (h.frames == 1 ? " frame" : " frames");
    if (h.v22) text += ", v2.2";
    line(text);
  }
}

void Station::cmd_daytime(std::string_view arg, int64_t now) {
  if (arg.empty()) {
    if (clock_known_) line("DAYTIME" + stamp());
    else line("?clock not set");
    return;
  }
  int64_t seconds = 0;
  if (!daytime_parse(arg, &seconds)) {
    bad_parameter();
    return;
  }
  clock_seconds_ = seconds;
  clock_set_ms_ = now;
  clock_known_ = true;
}

void Station::cmd_help(std::string_view, int64_t) {
  line("Commands (capitals: the shortest form):");
  for (const Command& c : commands())
    if (!c.help.empty()) line("  " + std::string(c.help));
}

void Station::cmd_link_number(std::string_view arg, int64_t) {
  std::string name = command_upper(current_name_);
  int value = 0;
  int low = 0, high = 0, scale = 1;
  int* target = nullptr;
  if (name == "PACLEN") {
    target = &settings_.paclen, low = 1, high = 256;
  } else if (name == "MAXFRAME") {
    target = &settings_.maxframe, low = 1, high = 127;
  } else if (name == "FRACK") {
    target = &settings_.frack_ms, low = 1, high = 15, scale = 1000;
  } else if (name == "RETRY") {
    target = &settings_.retry, low = 1, high = 15;
  } else if (name == "CHECK") {
    target = &settings_.check_ms, low = 0, high = 255, scale = 10000;
  } else {
    target = &settings_.resptime_ms, low = 0, high = 255, scale = 100;
  }
  value = *target / scale;
  if (number(name, arg, low, high, &value)) {
    *target = value * scale;
    apply_link_settings();
  }
}

void Station::apply_link_settings() { link_.set_settings(settings_); }

void Station::cmd_kiss_number(std::string_view arg, int64_t) {
  std::string name = command_upper(current_name_);
  int* target = name == "TXDELAY"    ? &txdelay_
                : name == "PERSIST"  ? &persist_
                : name == "SLOTTIME" ? &slottime_
                                     : &txtail_;
  KissCommand command = name == "TXDELAY" ? KissCommand::TxDelay
                        : name == "PERSIST" ? KissCommand::Persist
                        : name == "SLOTTIME" ? KissCommand::SlotTime
                                             : KissCommand::TxTail;
  if (number(name, arg, 0, 255, target))
    modem_out_ += kiss_parameter_frame(kiss_port_, command, static_cast<uint8_t>(*target));
}

void Station::cmd_fulldup(std::string_view arg, int64_t) {
  on_off("FULLDUP", arg, &fulldup_);
  std::string a = command_upper(arg);
  if (a == "ON" || a == "OFF")
    modem_out_ += kiss_parameter_frame(kiss_port_, KissCommand::FullDuplex, fulldup_ ? 1 : 0);
}

void Station::cmd_port(std::string_view arg, int64_t) { number("PORT", arg, 0, KISS_MAX_PORT, &kiss_port_); }

// ---- the modem ----

void Station::modem_input(std::string_view bytes, int64_t now) {
  now_ms_ = now;
  kiss_.feed(bytes);
  for (KissFrame f; kiss_.take(&f);) {
    if (f.port != kiss_port_) continue;
    frame_in(f.payload, now);
  }
  after_link(now);
}

void Station::frame_in(std::string_view bytes, int64_t now) {
  Ax25Frame f;
  std::string reason;
  size_t header = 0;
  if (!ax25_decode_addresses(bytes, &f, &header, &reason)) {
    ++bad_frames_;
    if (monitor_) line("(not AX.25: " + reason + ", " + std::to_string(bytes.size()) + " bytes)");
    return;
  }
  bool ours = f.destination.same_station(mycall_) &&
              std::all_of(f.digipeaters.begin(), f.digipeaters.end(), [](const Ax25Address& d) { return d.flag; });
  bool from_peer = !link_.idle() && f.source.same_station(link_.peer());
  if (!ax25_decode(bytes, ours && from_peer && link_.modulo128(), &f, &reason)) {
    ++bad_frames_;
    if (monitor_) line("(not AX.25: " + reason + ", " + std::to_string(bytes.size()) + " bytes)");
    return;
  }
  heard(f);
  // While connected, the link's own traffic shows as text, not as frames.
  if (monitor_ && !(ours && from_peer)) emit_monitor(f);
  if (!ours || f.type == Ax25Type::UI) return;
  if (link_.idle() || from_peer) {
    link_.receive(f, now);
    return;
  }
  // One link at a time: a second caller is told we are busy.
  if (f.is_command() && (f.type == Ax25Type::SABM || f.type == Ax25Type::SABME || f.type == Ax25Type::DISC ||
                         f.poll_final)) {
    Ax25Frame dm;
    dm.destination = f.source;
    dm.source = mycall_;
    dm.digipeaters.assign(f.digipeaters.rbegin(), f.digipeaters.rend());
    for (Ax25Address& d : dm.digipeaters) d.flag = false;
    dm.set_command(false);
    dm.type = Ax25Type::DM;
    dm.poll_final = f.poll_final;
    transmit(dm);
  }
}

void Station::emit_monitor(const Ax25Frame& f) {
  std::string text = monitor_line(f);
  if (!at_line_start_) emit("\r\n");
  emit(text);
}

void Station::heard(const Ax25Frame& f) {
  auto it = std::find_if(heard_.begin(), heard_.end(), [&](const Heard& h) { return h.call.same_station(f.source); });
  Heard h;
  if (it != heard_.end()) {
    h = *it;
    heard_.erase(it);
  }
  h.call = f.source;
  h.call.flag = false;
  h.clock_known = clock_known_;
  h.clock_seconds = clock_seconds_ + (now_ms_ - clock_set_ms_) / 1000;
  ++h.frames;
  if (f.type == Ax25Type::SABME || f.type == Ax25Type::XID) h.v22 = true;
  heard_.insert(heard_.begin(), h);
  if (heard_.size() > MHEARD_SIZE) heard_.pop_back();
}

void Station::transmit(const Ax25Frame& f) { modem_out_ += kiss_data_frame(kiss_port_, ax25_encode(f)); }

void Station::send_ui(std::string_view text) {
  Ax25Frame f;
  f.destination = unproto_;
  f.source = mycall_;
  f.digipeaters = unproto_path_;
  f.set_command(true);
  f.type = Ax25Type::UI;
  f.info = std::string(text);
  transmit(f);
}

void Station::link_data(std::string_view data) {
  // The peer ends its lines with CR; the terminal gets CR LF.
  std::string text;
  for (char c : data) {
    if (c == '\n' && last_data_cr_) {
      last_data_cr_ = false;
      continue;
    }
    last_data_cr_ = c == '\r';
    text += c;
    if (c == '\r') text += '\n';
  }
  if (at_prompt_) emit("\r\n");
  emit(text);
}

void Station::after_link(int64_t now) {
  (void)now;
  for (Ax25Frame f; link_.take_frame(&f);) transmit(f);
  for (LinkEvent e; link_.take_event(&e);) {
    std::string peer = e.peer.text();
    switch (e.kind) {
      case LinkEvent::Kind::Connected:
        // Right behind a bare prompt, as command-mode TNCs do ("cmd:*** CONNECTED to").
        if (!at_line_start_ && !at_prompt_) emit("\r\n");
        // The BEL tells the operator's program that someone called in.
        emit(std::string(e.incoming ? "\a" : "") + "*** CONNECTED to " + peer + stamp() + "\r\n");
        converse_ = true;
        input_.clear();
        last_data_cr_ = false;
        break;
      case LinkEvent::Kind::Disconnected:
      case LinkEvent::Kind::RetryExceeded:
      case LinkEvent::Kind::Busy:
        if (!at_line_start_ && !at_prompt_) emit("\r\n");
        if (e.kind == LinkEvent::Kind::RetryExceeded) emit("*** retry count exceeded\r\n");
        if (e.kind == LinkEvent::Kind::Busy) emit("*** " + peer + " busy\r\n");
        emit("*** DISCONNECTED" + stamp() + "\r\n");
        converse_ = false;
        prompt();
        break;
      case LinkEvent::Kind::Data:
        link_data(e.data);
        break;
    }
  }
}

int64_t Station::next_deadline() const {
  int64_t link = link_.next_deadline();
  if (beacon_due_ >= 0 && (link < 0 || beacon_due_ < link)) return beacon_due_;
  return link;
}

void Station::serve_timers(int64_t now) {
  now_ms_ = now;
  link_.serve_timers(now);
  if (beacon_due_ >= 0 && beacon_due_ <= now) {
    if (!btext_.empty()) send_ui(btext_);
    beacon_due_ = now + beacon_every_ * 10000LL;
  }
  after_link(now);
}

}  // namespace tnc
