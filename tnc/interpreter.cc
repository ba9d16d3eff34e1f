#include "tnc/interpreter.h"

#include <algorithm>

#include "tnc/command_words.h"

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

std::string path_text(const Ax25Address& call, const std::vector<Ax25Address>& path) {
  std::string text = call.text();
  for (size_t i = 0; i < path.size(); ++i) text += (i == 0 ? " VIA " : ",") + path[i].text();
  return text;
}

}  // namespace

std::string stream_state_text(const DataLink& link) {
  switch (link.state()) {
    case LinkState::Disconnected: return "DISCONNECTED";
    case LinkState::AwaitingConnection:
    case LinkState::AwaitingV22Connection: return "CONNECT in progress to";
    case LinkState::Connected:
    case LinkState::TimerRecovery: return "CONNECTED to";
    case LinkState::AwaitingRelease: return "DISCONNECT in progress from";
  }
  return "?";
}

// The order decides between abbreviations that two names share.
std::span<const Interpreter::Command> Interpreter::commands() {
  using I = Interpreter;
  static constexpr Command TABLE[] = {
      {"MYcall", &I::cmd_mycall, "MYcall [call[-ssid]]"},
      {"Connect", &I::cmd_connect, "Connect call [VIA digi[,digi...]]"},
      {"CONVerse", &I::cmd_converse, "CONVerse (or K): text mode; Ctrl-C returns"},
      {"K", &I::cmd_converse, ""},
      {"CHeck", &I::cmd_link_number, "CHeck n (10 s, 0 off)"},
      {"CStatus", &I::cmd_cstatus, "CStatus: the streams and their links"},
      {"CONOk", &I::cmd_conok, "CONOk [ON|OFF]: callers taken"},
      {"CMsg", &I::cmd_cmsg, "CMsg [ON|OFF]: CText to each caller"},
      {"CText", &I::cmd_ctext, "CText text"},
      {"Disconnect", &I::cmd_disconnect, "Disconnect"},
      {"DAYtime", &I::cmd_daytime, "DAYtime [YYMMDDHHMM[SS]]"},
      {"Monitor", &I::cmd_monitor, "Monitor [ON|OFF]"},
      {"MCon", &I::cmd_monitor_flag, "MCon [ON|OFF]: monitor while linked"},
      {"MCOM", &I::cmd_monitor_flag, "MCOM [ON|OFF]: S and U frames too"},
      {"MXmit", &I::cmd_monitor_flag, "MXmit [ON|OFF]: our own frames too"},
      {"MRpt", &I::cmd_monitor_flag, "MRpt [ON|OFF]: the digipeaters"},
      {"MStamp", &I::cmd_monitor_flag, "MStamp [ON|OFF]: time stamps"},
      {"MFrom", &I::cmd_monitor_calls, "MFrom ALL|NONE|+call,...|-call,..."},
      {"MTo", &I::cmd_monitor_calls, "MTo ALL|NONE|+call,...|-call,..."},
      {"MAxframe", &I::cmd_link_number, "MAxframe n (1-127)"},
      {"Unproto", &I::cmd_unproto, "Unproto call [VIA digi[,digi...]]"},
      {"BEacon", &I::cmd_beacon, "BEacon EVERY n (10 s, 0 off)"},
      {"BText", &I::cmd_btext, "BText text"},
      {"ECho", &I::cmd_echo, "ECho [ON|OFF]"},
      {"Paclen", &I::cmd_link_number, "Paclen n (1-256)"},
      {"PErsist", &I::cmd_kiss_number, "PErsist n (0-255)"},
      {"POrt", &I::cmd_port, "POrt n: the KISS port (0-15)"},
      {"FRack", &I::cmd_link_number, "FRack n (1-15 s)"},
      {"HBaud", &I::cmd_link_number, "HBaud n: the radio's bit rate (0: none)"},
      {"FUlldup", &I::cmd_fulldup, "FUlldup [ON|OFF]"},
      {"RETry", &I::cmd_link_number, "RETry n (0-15, 0: for ever)"},
      {"RESptime", &I::cmd_link_number, "RESptime n (100 ms, 0-255)"},
      {"USers", &I::cmd_users, "USers n: links at once (1-9)"},
      {"TXdelay", &I::cmd_kiss_number, "TXdelay n (10 ms, 0-255)"},
      {"TXTail", &I::cmd_kiss_number, "TXTail n (10 ms, 0-255)"},
      {"SLottime", &I::cmd_kiss_number, "SLottime n (10 ms, 0-255)"},
      {"VERsion", &I::cmd_version, "VERsion 2.0|2.2"},
      {"MHeard", &I::cmd_mheard, "MHeard"},
      {"Help", &I::cmd_help, "Help (or ?)"},
      {"?", &I::cmd_help, ""},
  };
  return TABLE;
}

Interpreter::Interpreter(const InterpreterParts& parts) : p_(parts) {
  for (int w = 1; w < StationOutput::WINDOWS; ++w) window(w).stream = w;
}

void Interpreter::open_windows() {
  if (p_.settings.windowed) return;
  p_.settings.windowed = true;
  for (int w = 1; w < StationOutput::WINDOWS; ++w) window(w).converse = true;
}

// ---- typing ----

void Interpreter::typed(int w, std::string_view bytes, int64_t now) {
  w_ = w < 0 || w >= StationOutput::WINDOWS ? 0 : w;
  for (char c : bytes) key(c, now);
}

void Interpreter::key(char c, int64_t now) {
  Window& win = window(w_);
  // ESC while a D waits for the acknowledgements gives up at once, as a second D does.
  if (c == '\x1b' && !win.converse && link().draining()) {
    p_.streams.disconnect(win.stream, now);
    prompt();
    return;
  }
  TypedKey k = win.input.key(c, win.converse, p_.settings.echo, static_cast<size_t>(p_.settings.link.paclen));
  p_.output.emit(w_, k.echo);
  switch (k.kind) {
    case TypedKey::Kind::Full:
      converse_text(k.line, now);
      break;
    case TypedKey::Kind::LineEnded:
      if (!p_.settings.echo) p_.output.typed_line_end(w_);
      if (k.converse) converse_line(k.line, now);
      else execute(k.line, now);
      break;
    case TypedKey::Kind::Interrupted:
      win.converse = false;
      prompt();
      break;
    case TypedKey::Kind::Nothing:
      break;
  }
}

void Interpreter::execute(std::string_view text, int64_t now) {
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
      if (!window(w_).converse) prompt();
      return;
    }
  }
  line("?EH");
  prompt();
}

void Interpreter::converse_line(std::string_view text, int64_t now) {
  std::string payload(text);
  payload += '\r';
  converse_text(payload, now);
}

void Interpreter::converse_text(std::string_view payload, int64_t now) {
  DataLink& l = link();
  if (l.idle()) {
    send_ui(payload, now);
  } else if (l.state() != LinkState::AwaitingRelease) {
    l.send(payload, now);  // while the connect is pending it waits for the link
  }
}

void Interpreter::send_ui(std::string_view text, int64_t now) {
  Ax25Frame f;
  f.destination = p_.settings.unproto;
  f.source = p_.settings.mycall;
  f.digipeaters = p_.settings.unproto_path;
  f.set_command(true);
  f.type = Ax25Type::UI;
  f.info = std::string(text);
  p_.modem.transmit(f, now);
}

void Interpreter::link_changed(int n, const LinkEvent& e) {
  bool up = e.kind == LinkEvent::Kind::Connected;
  bool down = e.kind == LinkEvent::Kind::Disconnected || e.kind == LinkEvent::Kind::RetryExceeded ||
              e.kind == LinkEvent::Kind::Busy;
  if (!up && !down) return;
  Window& command = window(0);
  if (up) {
    // A new link becomes the command window's stream unless that one still has its own.
    bool current = command.stream == n || p_.streams.at(command.stream).link.idle();
    if (current) command.stream = n;
    int w = p_.streams.window_of(n);
    if (w != 0 || current) {
      window(w).converse = true;
      window(w).input.clear();
    }
    if (!command.converse) p_.output.prompt(0);
    return;
  }
  int w = p_.streams.window_of(n);
  for (int each : {w, 0}) {
    Window& win = window(each);
    if (win.stream == n) win.converse = false;
    if (!win.converse) p_.output.prompt(each);
    if (each == 0) break;
  }
}

// ---- commands ----

void Interpreter::on_off(std::string_view name, std::string_view arg, bool* flag) {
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

bool Interpreter::number(std::string_view name, std::string_view arg, int low, int high, int* value) {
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

void Interpreter::cmd_mycall(std::string_view arg, int64_t) {
  StationSettings& s = p_.settings;
  if (arg.empty()) {
    line("MYCALL " + s.mycall.text());
    return;
  }
  Ax25Address call;
  std::string reason;
  if (!ax25_parse_address(arg, &call, &reason)) {
    bad_parameter();
    return;
  }
  line("MYCALL was " + s.mycall.text());
  s.mycall = call;
  for (int n = 1; n <= Streams::COUNT; ++n)
    if (p_.streams.at(n).link.idle()) p_.streams.at(n).link.set_mycall(s.mycall);
}

bool Interpreter::parse_path(std::string_view text, Ax25Address* call, std::vector<Ax25Address>* path,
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

void Interpreter::cmd_connect(std::string_view arg, int64_t now) {
  if (arg.empty()) {
    const DataLink& l = link();
    bool up = l.state() == LinkState::Connected || l.state() == LinkState::TimerRecovery;
    line(up ? "Link state is: CONNECTED to " + l.peer().text() : "Link state is: DISCONNECTED");
    return;
  }
  // The command window calls on the lowest free stream; a stream's window on its own.
  int n = window(w_).stream;
  if (w_ == 0 && p_.settings.windowed) {
    n = p_.streams.lowest_free();
    if (n == 0) {
      line("?all streams in use");
      return;
    }
  }
  if (!p_.streams.at(n).link.idle()) {
    line("?already connected to " + p_.streams.at(n).link.peer().text());
    return;
  }
  Ax25Address call;
  std::vector<Ax25Address> path;
  std::string reason;
  if (!parse_path(arg, &call, &path, &reason)) {
    bad_parameter();
    return;
  }
  if (int other = p_.streams.linked_with(call)) {
    line("?already connected to " + call.text() + " on stream " + std::to_string(other));
    return;
  }
  window(0).stream = n;
  // SABME only to a station heard speaking v2.2 that has not refused it; others get SABM.
  bool v22 = p_.settings.v22 && p_.heard.speaks_v22(call) && !p_.streams.refused_sabme(call);
  p_.streams.connect(n, call, path, v22, now);
}

void Interpreter::cmd_disconnect(std::string_view, int64_t now) {
  if (link().idle()) {
    line("?not connected");
    return;
  }
  DataLink& l = link();
  bool second = l.draining() || l.state() == LinkState::AwaitingRelease;
  p_.streams.disconnect(window(w_).stream, now);
  // The first D lets what was sent arrive; the operator may not wait.
  if (!second && l.draining())
    line("Waiting for " + std::to_string(l.unacknowledged_bytes()) +
         " bytes to be acknowledged before the link ends (D again drops them)");
}

void Interpreter::cmd_converse(std::string_view, int64_t) { window(w_).converse = true; }

void Interpreter::cmd_monitor(std::string_view arg, int64_t) { on_off("MONITOR", arg, &p_.monitor.settings().on); }

void Interpreter::cmd_echo(std::string_view arg, int64_t) { on_off("ECHO", arg, &p_.settings.echo); }

void Interpreter::cmd_unproto(std::string_view arg, int64_t) {
  StationSettings& s = p_.settings;
  if (arg.empty()) {
    line("UNPROTO " + path_text(s.unproto, s.unproto_path));
    return;
  }
  Ax25Address call;
  std::vector<Ax25Address> path;
  std::string reason;
  if (!parse_path(arg, &call, &path, &reason)) {
    bad_parameter();
    return;
  }
  line("UNPROTO was " + path_text(s.unproto, s.unproto_path));
  s.unproto = call;
  s.unproto_path = path;
}

void Interpreter::cmd_beacon(std::string_view arg, int64_t now) {
  if (arg.empty()) {
    line("BEACON EVERY " + std::to_string(p_.beacon.every()));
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
  line("BEACON was EVERY " + std::to_string(p_.beacon.every()));
  p_.beacon.set_every(every, now);
}

void Interpreter::cmd_btext(std::string_view arg, int64_t) {
  if (arg.empty()) {
    line("BTEXT " + p_.beacon.text());
    return;
  }
  line("BTEXT was " + p_.beacon.text());
  p_.beacon.set_text(arg);
}

void Interpreter::cmd_mheard(std::string_view, int64_t now) {
  if (p_.heard.empty()) {
    line("(no stations heard)");
    return;
  }
  for (const std::string& text : p_.heard.lines(now)) line(text);
}

void Interpreter::cmd_daytime(std::string_view arg, int64_t now) {
  if (arg.empty()) {
    if (p_.clock.known()) line("DAYTIME" + p_.clock.stamp(now));
    else line("?clock not set");
    return;
  }
  int64_t seconds = 0;
  if (!daytime_parse(arg, &seconds)) {
    bad_parameter();
    return;
  }
  p_.clock.set(seconds, now);
}

void Interpreter::cmd_help(std::string_view, int64_t) {
  line("Commands (capitals: the shortest form):");
  for (const Command& c : commands())
    if (!c.help.empty()) line("  " + std::string(c.help));
}

void Interpreter::cmd_link_number(std::string_view arg, int64_t) {
  LinkSettings& ls = p_.settings.link;
  std::string name = command_upper(current_name_);
  int low = 0, high = 0, scale = 1;
  int* target = nullptr;
  if (name == "PACLEN") {
    target = &ls.paclen, low = 1, high = 256;
  } else if (name == "MAXFRAME") {
    target = &ls.maxframe, low = 1, high = 127;
  } else if (name == "FRACK") {
    target = &ls.frack_ms, low = 1, high = 15, scale = 1000;
  } else if (name == "RETRY") {
    target = &ls.retry, low = 0, high = 15;
  } else if (name == "HBAUD") {
    target = &ls.hbaud, low = 0, high = 115200;
  } else if (name == "CHECK") {
    target = &ls.check_ms, low = 0, high = 255, scale = 10000;
  } else {
    target = &ls.resptime_ms, low = 0, high = 255, scale = 100;
  }
  int value = *target / scale;
  if (number(name, arg, low, high, &value)) {
    *target = value * scale;
    p_.streams.apply_settings();
  }
}

void Interpreter::cmd_kiss_number(std::string_view arg, int64_t) {
  StationSettings& s = p_.settings;
  std::string name = command_upper(current_name_);
  int* target = name == "TXDELAY"    ? &s.txdelay
                : name == "PERSIST"  ? &s.persist
                : name == "SLOTTIME" ? &s.slottime
                                     : &s.txtail;
  KissCommand command = name == "TXDELAY"    ? KissCommand::TxDelay
                        : name == "PERSIST"  ? KissCommand::Persist
                        : name == "SLOTTIME" ? KissCommand::SlotTime
                                             : KissCommand::TxTail;
  if (!number(name, arg, 0, 255, target)) return;
  p_.modem.parameter(command, static_cast<uint8_t>(*target));
  if (command == KissCommand::TxDelay) {
    // T1 allows for the key-up too.
    s.link.txdelay_ms = s.txdelay * 10;
    p_.streams.apply_settings();
  }
}

void Interpreter::cmd_fulldup(std::string_view arg, int64_t) {
  on_off("FULLDUP", arg, &p_.settings.fulldup);
  std::string a = command_upper(arg);
  if (a == "ON" || a == "OFF") p_.modem.parameter(KissCommand::FullDuplex, p_.settings.fulldup ? 1 : 0);
}

void Interpreter::cmd_port(std::string_view arg, int64_t) {
  int port = p_.modem.port();
  if (number("PORT", arg, 0, KISS_MAX_PORT, &port)) p_.modem.set_port(port);
}

void Interpreter::cmd_users(std::string_view arg, int64_t) {
  number("USERS", arg, 1, StationSettings::MAX_STREAMS, &p_.settings.users);
}

void Interpreter::cmd_conok(std::string_view arg, int64_t) { on_off("CONOK", arg, &p_.settings.conok); }

void Interpreter::cmd_cmsg(std::string_view arg, int64_t) { on_off("CMSG", arg, &p_.settings.cmsg); }

void Interpreter::cmd_ctext(std::string_view arg, int64_t) {
  if (arg.empty()) {
    line("CTEXT " + p_.settings.ctext);
    return;
  }
  line("CTEXT was " + p_.settings.ctext);
  p_.settings.ctext = std::string(arg.substr(0, MAX_CTEXT));
}

void Interpreter::cmd_cstatus(std::string_view, int64_t) {
  int current = window(w_).stream;
  for (int n = 1; n <= Streams::COUNT; ++n) {
    const DataLink& l = p_.streams.at(n).link;
    if (n > p_.settings.users && l.idle()) continue;
    std::string text = "Stream " + std::to_string(n) + ": " + stream_state_text(l);
    if (!l.idle()) text += " " + path_text(l.peer(), l.path());
    if (size_t waiting = l.unacknowledged_bytes()) text += ", " + std::to_string(waiting) + " bytes waiting";
    if (n == current) text += " (this stream)";
    line(text);
  }
}

void Interpreter::cmd_monitor_flag(std::string_view arg, int64_t) {
  MonitorSettings& m = p_.monitor.settings();
  std::string name = command_upper(current_name_);
  bool* flag = name == "MCON"    ? &m.mcon
               : name == "MCOM"  ? &m.mcom
               : name == "MXMIT" ? &m.mxmit
               : name == "MRPT"  ? &m.mrpt
                                 : &m.mstamp;
  on_off(name, arg, flag);
}

void Interpreter::cmd_monitor_calls(std::string_view arg, int64_t) {
  std::string name = command_upper(current_name_);
  CallFilter& filter = name == "MFROM" ? p_.monitor.settings().from : p_.monitor.settings().to;
  if (arg.empty()) {
    line(name + " " + filter.text());
    return;
  }
  CallFilter next;
  std::string reason;
  if (!next.parse(arg, &reason)) {
    bad_parameter();
    return;
  }
  line(name + " was " + filter.text());
  filter = next;
}

void Interpreter::cmd_version(std::string_view arg, int64_t) {
  auto text = [](bool v22) { return std::string(v22 ? "2.2" : "2.0"); };
  if (arg.empty()) {
    line("VERSION " + text(p_.settings.v22));
    return;
  }
  if (arg != "2.0" && arg != "2.2") {
    bad_parameter();
    return;
  }
  line("VERSION was " + text(p_.settings.v22));
  p_.settings.v22 = arg == "2.2";
}

}  // namespace tnc
