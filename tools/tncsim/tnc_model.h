// The simulated TNC's command interpreter: bytes from the terminal in, bytes
// for the terminal out. Time comes in as a parameter so that delayed events
// (the connect, the other station's answers, monitored frames) can be tested.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tnc/command_input.h"

namespace tncsim {

struct TncOptions {
  std::string mycall = "N0CALL";
  bool monitor = false;
  // Answer the first command with the greeting: what to try, for a first demo.
  bool greeting = false;
  // The TNC's clock at now_ms of construction, as seconds since 1970-01-01
  // 00:00:00 of civil time (no time zone).
  int64_t clock_seconds = 0;
  // Who calls us once our first contact has ended; empty: nobody.
  std::string call_in = {};
};

class TncModel {
 public:
  explicit TncModel(int64_t now_ms, TncOptions options = {});

  // Bytes typed at the terminal; returns the TNC's answer (echo and replies).
  std::string receive(std::string_view bytes, int64_t now_ms);
  // Delayed events due by now_ms, in order.
  std::string tick(int64_t now_ms);
  // When the next delayed event falls due; -1 when none is pending.
  int64_t next_event_ms() const;

  bool converse() const { return converse_; }
  bool connected() const { return !remote_.empty(); }
  const std::string& mycall() const { return mycall_; }

  // Seconds since 1970 of civil time <-> "YYMMDDHHMM[SS]"; false when malformed.
  static bool parse_daytime(std::string_view digits, int64_t* seconds);
  // "MM/DD/YY HH:MM:SS".
  static std::string format_daytime(int64_t seconds);

 private:
  static constexpr size_t MAX_TYPED = 255;
  enum class EventKind { Connected, Answer, RemoteDisconnect, Frame, CallIn };
  struct Event {
    int64_t due_ms;
    EventKind kind;
    std::string text;
  };

  void key(char c, int64_t now_ms);
  void execute(std::string_view line, int64_t now_ms);
  void converse_line(std::string_view line, int64_t now_ms);
  void fire(const Event& event, int64_t now_ms);
  void schedule(int64_t due_ms, EventKind kind, std::string text = {});
  void cancel(EventKind kind);
  void emit(std::string_view text);
  void line(std::string_view text);  // text + CR LF, on a fresh line
  void prompt();
  void set_monitor(bool on, int64_t now_ms);
  void disconnected(int64_t now_ms);

  std::string out_;
  tnc::CommandInput input_{MAX_TYPED};
  std::vector<Event> events_;
  std::string mycall_;
  std::string remote_;  // the connected station, empty when disconnected
  bool converse_ = false;
  bool echo_ = true;
  bool monitor_ = false;
  bool at_line_start_ = true;
  bool at_prompt_ = false;  // the last thing sent was the prompt
  bool greeting_due_ = false;
  std::string call_in_;  // still to call us; cleared once it has
  bool called_in_ = false;  // the link now up is the one a station made
  int64_t clock_seconds_;
  int64_t clock_set_ms_;
  int frame_index_ = 0;
  int answer_index_ = 0;
};

}  // namespace tncsim
