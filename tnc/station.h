// The TNC of our own: a command interpreter that answers as a command-mode TNC
// does ("cmd:", "*** CONNECTED to"), one data link, the monitor and the heard
// list, all over a KISS modem. Bytes from the terminal and from the modem go
// in with the time; text for the terminal and KISS bytes for the modem come out.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tnc/ax25_frame.h"
#include "tnc/command_input.h"
#include "tnc/data_link.h"
#include "tnc/kiss.h"

namespace tnc {

struct StationOptions {
  std::string mycall = "NOCALL";
  int kiss_port = 0;
};

class Station {
 public:
  // The heard list's length, as TNCs of old kept it.
  static constexpr size_t MHEARD_SIZE = 20;
  static constexpr size_t MAX_TYPED = 255;

  explicit Station(int64_t now_ms, const StationOptions& options = {});

  // Bytes typed at the terminal (commands, or converse text).
  void terminal_input(std::string_view bytes, int64_t now_ms);
  // KISS bytes from the modem.
  void modem_input(std::string_view bytes, int64_t now_ms);
  // When serve_timers() is next due; -1 when nothing waits.
  int64_t next_deadline() const;
  // The link's timers and the beacon, as far as they have expired by now_ms.
  void serve_timers(int64_t now_ms);

  // Text for the terminal since the last call.
  std::string take_terminal_output();
  // KISS bytes for the modem since the last call.
  std::string take_modem_output();

  bool converse() const { return converse_; }
  const DataLink& link() const { return link_; }
  // Sent text the link has not yet seen acknowledged.
  size_t unsent() const { return link_.unacknowledged_bytes(); }
  // Sent text stopped: what the link has not yet sent is forgotten.
  void discard_unsent() { link_.drop_unsent(); }
  // What one full window of I frames carries, at the present PACLEN and MAXFRAME.
  size_t window_bytes() const { return static_cast<size_t>(settings_.paclen) * static_cast<size_t>(settings_.maxframe); }
  const Ax25Address& mycall() const { return mycall_; }
  // Frames from the modem that were not AX.25, and KISS frames dropped.
  size_t bad_frames() const { return bad_frames_ + kiss_.dropped(); }

 private:
  struct Heard {
    Ax25Address call;
    int64_t clock_seconds = 0;
    bool clock_known = false;
    int frames = 0;
    bool v22 = false;  // it has sent SABME or XID
  };
  using Handler = void (Station::*)(std::string_view arg, int64_t now);
  struct Command {
    std::string_view name;  // its capitals: the shortest accepted form
    Handler handler;
    std::string_view help;  // empty: an alias left out of the help
  };
  // Every command, in the order abbreviations are tried.
  static std::span<const Command> commands();

  void key(char c, int64_t now);
  void execute(std::string_view line, int64_t now);
  void converse_line(std::string_view line, int64_t now);
  void frame_in(std::string_view bytes, int64_t now);
  void heard(const Ax25Frame& f);
  void emit_monitor(const Ax25Frame& f);
  void after_link(int64_t now);
  void transmit(const Ax25Frame& f);
  void send_ui(std::string_view text);
  void link_data(std::string_view data);
  std::string stamp() const;
  bool parse_path(std::string_view text, Ax25Address* call, std::vector<Ax25Address>* path, std::string* reason);
  std::string path_text(const Ax25Address& call, const std::vector<Ax25Address>& path) const;
  void apply_link_settings();

  void emit(std::string_view text);
  void line(std::string_view text);
  void prompt();
  void bad_parameter();

  // Commands.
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
  void on_off(std::string_view name, std::string_view arg, bool* flag);
  bool number(std::string_view name, std::string_view arg, int low, int high, int* value);

  Ax25Address mycall_;
  int kiss_port_;
  LinkSettings settings_;
  DataLink link_;
  KissDecoder kiss_;
  std::string terminal_out_;
  std::string modem_out_;
  CommandInput input_{MAX_TYPED};
  std::string_view current_name_;  // the command being run, for its replies
  bool converse_ = false;
  bool echo_ = true;
  bool monitor_ = false;
  bool at_line_start_ = true;
  bool at_prompt_ = false;
  bool last_data_cr_ = false;  // the peer's text ended in CR: a following LF is not doubled
  Ax25Address unproto_;
  std::vector<Ax25Address> unproto_path_;
  std::string btext_;
  int beacon_every_ = 0;  // tens of seconds; 0: off
  int64_t beacon_due_ = -1;
  int txdelay_ = 30, persist_ = 63, slottime_ = 10, txtail_ = 0;
  bool fulldup_ = false;
  int64_t clock_seconds_ = 0, clock_set_ms_ = 0;
  bool clock_known_ = false;
  int64_t now_ms_ = 0;
  size_t bad_frames_ = 0;
  std::vector<Heard> heard_;  // the latest first
};

}  // namespace tnc
