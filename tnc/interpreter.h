// The command interpreter: what the operator types in each window, as a
// command-mode TNC takes it. In a window outside converse a line is a command
// ("cmd:"); in converse it is text for the window's stream. Window 0 is the
// command window; window n types to stream n.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tnc/beacon.h"
#include "tnc/command_input.h"
#include "tnc/daytime.h"
#include "tnc/heard_list.h"
#include "tnc/modem.h"
#include "tnc/monitor.h"
#include "tnc/station_output.h"
#include "tnc/station_settings.h"
#include "tnc/streams.h"

namespace tnc {

// What the interpreter works on, and the settings it changes.
struct InterpreterParts {
  StationSettings& settings;
  StationOutput& output;
  Streams& streams;
  Monitor& monitor;
  HeardList& heard;
  Beacon& beacon;
  Daytime& clock;
  Modem& modem;
};

// A link's state as CSTATUS says it.
std::string stream_state_text(const DataLink& link);

class Interpreter {
 public:
  static constexpr size_t MAX_TYPED = 255;
  static constexpr size_t MAX_CTEXT = 128;

  explicit Interpreter(const InterpreterParts& parts);

  // Bytes typed in window w.
  void typed(int w, std::string_view bytes, int64_t now);
  // Stream n's link came up or went down: the windows' modes follow.
  void link_changed(int n, const LinkEvent& e);

  bool converse(int w) const { return window(w).converse; }
  // The stream window w's commands and converse text act on.
  int stream_of(int w) const { return window(w).stream; }
  // From now on each stream types in a window of its own, in converse at first.
  void open_windows();
  // A UI frame with text to the UNPROTO address.
  void send_ui(std::string_view text, int64_t now);

 private:
  struct Window {
    CommandInput input{MAX_TYPED};
    bool converse = false;
    int stream = 1;
  };
  using Handler = void (Interpreter::*)(std::string_view arg, int64_t now);
  struct Command {
    std::string_view name;  // its capitals: the shortest accepted form
    Handler handler;
    std::string_view help;  // empty: an alias left out of the help
  };
  // Every command, in the order abbreviations are tried.
  static std::span<const Command> commands();

  Window& window(int w) { return windows_[w < 0 || w >= StationOutput::WINDOWS ? 0 : static_cast<size_t>(w)]; }
  const Window& window(int w) const {
    return windows_[w < 0 || w >= StationOutput::WINDOWS ? 0 : static_cast<size_t>(w)];
  }
  void key(char c, int64_t now);
  void execute(std::string_view line, int64_t now);
  void converse_line(std::string_view line, int64_t now);
  void converse_text(std::string_view payload, int64_t now);
  DataLink& link() { return p_.streams.at(window(w_).stream).link; }

  void line(std::string_view text) { p_.output.line(w_, text); }
  void prompt() { p_.output.prompt(w_); }
  void bad_parameter() { line("?bad parameter"); }
  void on_off(std::string_view name, std::string_view arg, bool* flag);
  bool number(std::string_view name, std::string_view arg, int low, int high, int* value);
  bool parse_path(std::string_view text, Ax25Address* call, std::vector<Ax25Address>* path, std::string* reason);

  void cmd_mycall(std::string_view arg, int64_t now);
  void cmd_connect(std::string_view arg, int64_t now);
  void cmd_disconnect(std::string_view arg, int64_t now);
  void cmd_converse(std::string_view arg, int64_t now);
  void cmd_monitor(std::string_view arg, int64_t now);
  void cmd_unproto(std::string_view arg, int64_t now);
  void cmd_beacon(std::string_view arg, int64_t now);
  void cmd_btext(std::string_view arg, int64_t now);
  void cmd_mheard(std::string_view arg, int64_t now);
  void cmd_daytime(std::string_view arg, int64_t now);
  void cmd_echo(std::string_view arg, int64_t now);
  void cmd_help(std::string_view arg, int64_t now);
  void cmd_link_number(std::string_view arg, int64_t now);
  void cmd_kiss_number(std::string_view arg, int64_t now);
  void cmd_fulldup(std::string_view arg, int64_t now);
  void cmd_port(std::string_view arg, int64_t now);
  void cmd_users(std::string_view arg, int64_t now);
  void cmd_monitor_flag(std::string_view arg, int64_t now);
  void cmd_monitor_calls(std::string_view arg, int64_t now);
  void cmd_version(std::string_view arg, int64_t now);
  void cmd_conok(std::string_view arg, int64_t now);
  void cmd_cmsg(std::string_view arg, int64_t now);
  void cmd_ctext(std::string_view arg, int64_t now);
  void cmd_cstatus(std::string_view arg, int64_t now);

  InterpreterParts p_;
  std::array<Window, StationOutput::WINDOWS> windows_{};
  int w_ = 0;                      // the window being served
  std::string_view current_name_;  // the command being run, for its replies
};

}  // namespace tnc
