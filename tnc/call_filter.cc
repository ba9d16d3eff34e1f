#include "tnc/call_filter.h"

#include <algorithm>

#include "tnc/command_words.h"

namespace tnc {

bool CallFilter::parse(std::string_view text, std::string* reason) {
  text = command_trim(text);
  std::string word = command_upper(text);
  if (word == "ALL" || word == "NONE") {
    mode_ = word == "ALL" ? Mode::All : Mode::None;
    calls_.clear();
    return true;
  }
  if (text.empty() || (text.front() != '+' && text.front() != '-')) {
    *reason = "ALL, NONE, +calls or -calls";
    return false;
  }
  Mode mode = text.front() == '+' ? Mode::Only : Mode::AllBut;
  std::vector<Entry> calls;
  std::string_view rest = text.substr(1);
  while (true) {
    rest = command_trim(rest, " \t,");
    if (rest.empty()) break;
    size_t end = rest.find_first_of(", \t");
    std::string_view one = rest.substr(0, end);
    Entry e;
    if (!ax25_parse_address(one, &e.call, reason)) return false;
    e.ssid_given = one.find('-') != std::string_view::npos;
    calls.push_back(e);
    if (calls.size() > MAX_CALLS) {
      *reason = "at most eight calls";
      return false;
    }
    if (end == std::string_view::npos) break;
    rest = rest.substr(end);
  }
  if (calls.empty()) {
    *reason = "no call listed";
    return false;
  }
  mode_ = mode;
  calls_ = std::move(calls);
  return true;
}

bool CallFilter::passes(const Ax25Address& call) const {
  auto listed = [&] {
    return std::any_of(calls_.begin(), calls_.end(), [&](const Entry& e) {
      return e.call.call == call.call && (!e.ssid_given || e.call.ssid == call.ssid);
    });
  };
  switch (mode_) {
    case Mode::All: return true;
    case Mode::None: return false;
    case Mode::Only: return listed();
    case Mode::AllBut: return !listed();
  }
  return true;
}

std::string CallFilter::text() const {
  if (mode_ == Mode::All) return "ALL";
  if (mode_ == Mode::None) return "NONE";
  std::string t(1, mode_ == Mode::Only ? '+' : '-');
  for (size_t i = 0; i < calls_.size(); ++i) {
    if (i > 0) t += ",";
    t += calls_[i].ssid_given ? calls_[i].call.text() : calls_[i].call.call;
  }
  return t;
}

}  // namespace tnc
