#include "tools/tncsim/tnc_model.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "tnc/command_words.h"
#include "tnc/daytime.h"

namespace tncsim {
namespace {

// The simulator splits its commands at spaces only.
constexpr std::string_view BLANKS = " ";
constexpr int64_t CONNECT_DELAY_MS = 1000;
constexpr int64_t ANSWER_DELAY_MS = 600;
constexpr int64_t REMOTE_DISCONNECT_DELAY_MS = 500;
constexpr int64_t CALL_IN_DELAY_MS = 3000;

// Heard on the air while monitoring; one line is longer than a screen row.
constexpr std::string_view FRAMES[] = {
    "KD4ABC>CQ,WIDE1-1: CQ CQ de KD4ABC, anyone around tonight?",
    "W1AW>BEACON: W1AW bulletin station, Newington CT",
    "KB2XYZ-7>APRS,WIDE2-1: !4903.50N/07201.75W>073/025/A=001234 mobile on the interstate, "
    "heading north to the hamfest, 73",
    "N2DEF>K1ABC,KC3GHI*: Are you on tonight for the net?",
    "VE3JKL-1>ID: VE3JKL-1/R digipeater",
    "K5MNO>QST: Net tonight at 2000 local on 145.01",
};
constexpr int64_t FRAME_GAPS_MS[] = {1200, 2500, 1800, 3500, 2200, 3000};

constexpr std::string_view GREETING[] = {
    "Hello from the TNC simulator. Commands to try:",
    "  mycall          the station's call sign (mycall K1ABC sets it)",
    "  monitor on      hear the channel (monitor off stops it)",
    "  connect W1AW    talk to a station; Ctrl-C then Enter: back to commands",
    "  disconnect      end the contact",
    "In Pelmor, F1 shows the keys and ALT-X ends.",
};

constexpr std::string_view ANSWERS[] = {
    "Good to hear you, name here is Sam.",
    "Rig here is a 2m radio into a J-pole on the roof.",
    "Copy that. Weather is cold and clear tonight.",
    "Anything else? Send bye to end the contact.",
};

bool valid_call(std::string_view call) {
  if (call.empty() || call.size() > 9) return false;
  return std::all_of(call.begin(), call.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; });
}

}  // namespace

TncModel::TncModel(int64_t now_ms, TncOptions options)
    : mycall_(tnc::command_upper(options.mycall)),
      greeting_due_(options.greeting),
      call_in_(tnc::command_upper(options.call_in)),
      clock_seconds_(options.clock_seconds),
      clock_set_ms_(now_ms) {
  set_monitor(options.monitor, now_ms);
}

std::string TncModel::receive(std::string_view bytes, int64_t now_ms) {
  std::string out = tick(now_ms);
  for (char c : bytes) key(c, now_ms);
  out += out_;
  out_.clear();
  return out;
}

std::string TncModel::tick(int64_t now_ms) {
  for (;;) {
    auto next = std::min_element(events_.begin(), events_.end(),
                                 [](const Event& a, const Event& b) { return a.due_ms < b.due_ms; });
    if (next == events_.end() || next->due_ms > now_ms) break;
    Event event = std::move(*next);
    events_.erase(next);
    fire(event, now_ms);
  }
  std::string out;
  out.swap(out_);
  return out;
}

int64_t TncModel::next_event_ms() const {
  int64_t next = -1;
  for (const Event& e : events_)
    if (next < 0 || e.due_ms < next) next = e.due_ms;
  return next;
}

void TncModel::key(char c, int64_t now_ms) {
  tnc::TypedKey k = input_.key(c, converse_, echo_);
  emit(k.echo);
  switch (k.kind) {
    case tnc::TypedKey::Kind::LineEnded:
      if (!echo_) at_line_start_ = true;
      if (k.converse) converse_line(k.line, now_ms);
      else execute(k.line, now_ms);
      break;
    case tnc::TypedKey::Kind::Full:  // a long converse line goes in pieces
      converse_line(k.line, now_ms);
      break;
    case tnc::TypedKey::Kind::Interrupted:
      converse_ = false;
      prompt();
      break;
    case tnc::TypedKey::Kind::Nothing:
      break;
  }
}

void TncModel::execute(std::string_view text, int64_t now_ms) {
  text = tnc::command_trim(text, BLANKS);
  size_t space = text.find(' ');
  std::string_view word = text.substr(0, space);
  std::string_view arg =
      space == std::string_view::npos ? std::string_view() : tnc::command_trim(text.substr(space), BLANKS);
  auto on_off = [&](std::string_view name, bool* flag) {
    std::string a = tnc::command_upper(arg);
    if (a.empty()) {
      line(std::string(name) + (*flag ? " ON" : " OFF"));
    } else if (a == "ON" || a == "OFF") {
      line(std::string(name) + " was " + (*flag ? "ON" : "OFF"));
      *flag = a == "ON";
    } else {
      line("?bad parameter");
    }
  };

  if (word.empty()) {
  } else if (tnc::command_matches(word, "MYcall")) {
    if (arg.empty()) {
      line("MYCALL  " + mycall_);
    } else if (valid_call(arg)) {
      line("MYCALL was " + mycall_);
      mycall_ = tnc::command_upper(arg);
    } else {
      line("?bad parameter");
    }
  } else if (tnc::command_matches(word, "DAYtime")) {
    int64_t seconds = 0;
    if (arg.empty()) {
      line("DAYTIME " + format_daytime(clock_seconds_ + (now_ms - clock_set_ms_) / 1000));
    } else if (parse_daytime(arg, &seconds)) {
      clock_seconds_ = seconds;
      clock_set_ms_ = now_ms;
    } else {
      line("?bad parameter");
    }
  } else if (tnc::command_matches(word, "Monitor")) {
    bool on = monitor_;
    on_off("MONITOR", &on);
    set_monitor(on, now_ms);
  } else if (tnc::command_matches(word, "ECho")) {
    on_off("ECHO", &echo_);
  } else if (tnc::command_matches(word, "Connect")) {
    std::string_view call = arg.substr(0, arg.find(' '));
    if (call.empty()) {
      line(connected() ? "Link state is: CONNECTED to " + remote_ : "Link state is: DISCONNECTED");
    } else if (connected()) {
      line("?already connected to " + remote_);
    } else if (!valid_call(call)) {
      line("?bad parameter");
    } else {
      cancel(EventKind::Connected);
      schedule(now_ms + CONNECT_DELAY_MS, EventKind::Connected, tnc::command_upper(call));
    }
  } else if (tnc::command_matches(word, "Disconnect")) {
    bool pending = std::any_of(events_.begin(), events_.end(),
                               [](const Event& e) { return e.kind == EventKind::Connected; });
    if (connected() || pending) {
      line("*** DISCONNECTED");
      disconnected(now_ms);
    } else {
      line("?not connected");
    }
  } else if (tnc::command_matches(word, "CONVerse") || tnc::command_matches(word, "K")) {
    converse_ = true;
    return;
  } else {
    line("?EH");
  }
  if (greeting_due_ && !word.empty()) {
    greeting_due_ = false;
    for (std::string_view text : GREETING) line(text);
  }
  prompt();
}

void TncModel::converse_line(std::string_view text, int64_t now_ms) {
  if (!connected() || tnc::command_trim(text, BLANKS).empty()) return;
  schedule(now_ms + ANSWER_DELAY_MS, EventKind::Answer, std::string(tnc::command_trim(text, BLANKS)));
}

void TncModel::fire(const Event& event, int64_t now_ms) {
  switch (event.kind) {
    case EventKind::Connected:
    case EventKind::CallIn:
      if (connected()) break;
      remote_ = event.text;
      called_in_ = event.kind == EventKind::CallIn;
      // Right behind a bare prompt, as the real thing does ("cmd:*** CONNECTED to").
      // The bell is for a station that calls in; our own connect is expected.
      if (!at_line_start_ && !at_prompt_) emit("\r\n");
      emit(std::string(called_in_ ? "\a" : "") + "*** CONNECTED to " + remote_ + "\r\n");
      converse_ = true;
      input_.clear();
      if (called_in_) schedule(now_ms + ANSWER_DELAY_MS, EventKind::Answer);
      break;
    case EventKind::Answer: {
      if (!connected()) break;
      if (event.text.empty()) {  // the caller's opening words
        line("Hello, " + remote_ + " here, I saw you on the air. Send bye when you are done.");
        break;
      }
      std::string said = tnc::command_upper(event.text);
      if (said == "BYE" || said == "B" || said == "73") {
        line("73 " + mycall_ + ", thanks for the contact.");
        schedule(now_ms + REMOTE_DISCONNECT_DELAY_MS, EventKind::RemoteDisconnect);
      } else {
        line("Roger, you said: " + event.text);
        line(ANSWERS[answer_index_++ % std::size(ANSWERS)]);
      }
      break;
    }
    case EventKind::RemoteDisconnect:
      if (!connected()) break;
      line("*** DISCONNECTED");
      disconnected(now_ms);
      converse_ = false;
      prompt();
      break;
    case EventKind::Frame:
      if (!monitor_) break;
      if (!connected()) line(FRAMES[frame_index_ % std::size(FRAMES)]);
      schedule(now_ms + FRAME_GAPS_MS[frame_index_ % std::size(FRAME_GAPS_MS)], EventKind::Frame);
      ++frame_index_;
      break;
  }
}

void TncModel::schedule(int64_t due_ms, EventKind kind, std::string text) {
  events_.push_back({due_ms, kind, std::move(text)});
}

void TncModel::cancel(EventKind kind) {
  std::erase_if(events_, [kind](const Event& e) { return e.kind == kind; });
}

void TncModel::emit(std::string_view text) {
  if (text.empty()) return;
  out_ += text;
  at_line_start_ = text.back() == '\n';
  at_prompt_ = false;
}

void TncModel::line(std::string_view text) {
  if (!at_line_start_) emit("\r\n");
  emit(text);
  emit("\r\n");
}

void TncModel::prompt() {
  if (!at_line_start_) emit("\r\n");
  emit("cmd:");
  at_prompt_ = true;
}

void TncModel::set_monitor(bool on, int64_t now_ms) {
  if (on == monitor_) return;
  monitor_ = on;
  cancel(EventKind::Frame);
  if (on) schedule(now_ms + FRAME_GAPS_MS[frame_index_ % std::size(FRAME_GAPS_MS)], EventKind::Frame);
}

void TncModel::disconnected(int64_t now_ms) {
  bool contact_ended = connected();
  remote_.clear();
  called_in_ = false;
  cancel(EventKind::Connected);
  cancel(EventKind::Answer);
  cancel(EventKind::RemoteDisconnect);
  // The first contact over, the station waiting to call in gets its turn.
  if (contact_ended && !call_in_.empty()) {
    schedule(now_ms + CALL_IN_DELAY_MS, EventKind::CallIn, call_in_);
    call_in_.clear();
  }
}

bool TncModel::parse_daytime(std::string_view digits, int64_t* seconds) { return tnc::daytime_parse(digits, seconds); }

std::string TncModel::format_daytime(int64_t seconds) { return tnc::daytime_format(seconds); }

}  // namespace tncsim
