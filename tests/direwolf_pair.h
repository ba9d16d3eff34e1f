// Two direwolf soundcard modems on one virtual audio channel, the closest
// thing to a radio link on a machine without radios or sound cards:
//
//   client --KISS TCP--> direwolf A --audio_pacer--UDP--> direwolf B --AGW--> agw_echo
//                                  <--UDP--audio_pacer--
//
// Each modem has its own directory and HOME, whose .asoundrc routes its ALSA
// output through a `file` plugin into an audio_pacer, which plays it in real
// time, as silence between bursts, into the other modem's UDP audio input.
// B's own connected-mode stack answers connects to ECHO_CALL through its AGW
// port, where agw_echo sends every line back. At 1200 bit/s a short frame
// takes about half a second on the air, so an exchange takes seconds; and
// direwolf reads a KISS client that has just attached only after a pause of
// up to about a second, which its first frames wait out.
//
//   DirewolfPair pair({.pacer = AUDIO_PACER_BINARY, .echo = AGW_ECHO_BINARY});
//   std::string why;
//   ASSERT_TRUE(pair.start(&why)) << why;
//   ... connect a KISS client to localhost:pair.kiss_port() as CALL_A, call ECHO_CALL ...
//
// Every port is chosen free at start; everything started is ended by stop()
// or the destructor, and dies with the starting thread should that go first.
#pragma once
#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class PipedProgram;

// The rig's own programs, built beside the tests.
struct DirewolfPairTools {
  std::string pacer;  // audio_pacer
  std::string echo;   // agw_echo
  std::string direwolf = "direwolf";
  std::string greeting = {};
  // Lines added to both modems' direwolf.conf (their stacks' MAXFRAME, PACLEN, ...).
  std::string extra_config = {};  // what the echo station says first on each link; empty: nothing
};

class DirewolfPair {
 public:
  // A's MYCALL, and the station that B's stack answers for.
  static constexpr std::string_view CALL_A = "N0AAA";
  static constexpr std::string_view ECHO_CALL = "N0BBB";
  // The modems' audio: 16-bit mono at this rate.
  static constexpr int SAMPLE_RATE = 44100;

  explicit DirewolfPair(DirewolfPairTools tools);
  ~DirewolfPair();
  DirewolfPair(const DirewolfPair&) = delete;
  DirewolfPair& operator=(const DirewolfPair&) = delete;

  // Starts both modems and the echo station and waits until A's KISS port
  // listens and the echo station is registered with B; false with the reason
  // (and the logs' ends) when that does not happen by the deadline.
  bool start(std::string* reason, int timeout_ms = 60000);
  // Ends everything started, removes the directories; safe to call twice.
  void stop();

  // A's KISS TCP port on localhost (0 before start).
  int kiss_port() const { return a_.kiss_port; }
  // B's KISS port (a listener there hears what A sends) and B's AGW port.
  int far_kiss_port() const { return b_.kiss_port; }
  int far_agw_port() const { return b_.agw_port; }
  std::string_view call() const { return CALL_A; }
  std::string_view echo_call() const { return ECHO_CALL; }

  // gensiot's own AX.25 stack as a client on A's KISS port (or on another
  // localhost port that leads there), calling the echo station: the io2
  // argument of `gensiot`.
  std::string gensiot_client(int kiss_port = 0) const;

  // Waits until the echo station has reported text (it reports "linked with
  // CALL" and "link with CALL ended"); false at the deadline.
  bool wait_for_echo_event(std::string_view text, int timeout_ms);
  // The process groups of both modems (each with its pacer) and of the echo
  // station, while they run.
  std::vector<pid_t> process_groups() const;
  // The ends of both modems' logs and the echo station's, for a failure message.
  std::string diagnostics() const;

 private:
  struct Modem {
    std::string name;  // "A" or "B"
    std::string call;
    std::string dir;
    pid_t pid = -1;  // also its process group, which holds its pacer
    int udp_port = 0, kiss_port = 0, agw_port = 0;
    int peer_udp_port = 0;
  };
  enum class Attempt { Ready, PortTaken, Failed };

  Attempt start_once(std::string* reason, int64_t deadline);
  bool write_files(const Modem& m, std::string* reason) const;
  bool start_modem(Modem& m, std::string* reason);
  void stop_modem(Modem& m);
  std::string log_of(const Modem& m) const;

  DirewolfPairTools tools_;
  std::string root_;
  Modem a_, b_;
  std::unique_ptr<PipedProgram> echo_;
};
