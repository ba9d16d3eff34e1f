// A station behind the far modem's own AX.25 stack, in the bench's process:
// it registers a call on the modem's AGW port, takes or makes a link, sends
// data on it and keeps what comes.
#pragma once
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace bench {

class AgwStation {
 public:
  // Connects to the AGW port on localhost and registers call; ok() once the
  // modem has taken it (waits up to a few seconds).
  AgwStation(int agw_port, std::string call);
  ~AgwStation();
  AgwStation(const AgwStation&) = delete;
  AgwStation& operator=(const AgwStation&) = delete;
  bool ok() const { return registered_; }

  // Asks the stack to call `to`; linked() turns true once the link stands.
  bool call(const std::string& to);
  bool linked();
  bool ended();  // the link came down after it stood
  // Data on the link, in pieces of at most `piece` bytes.
  bool send(std::string_view data, size_t piece);
  // Asks the stack to take the link down.
  bool disconnect();
  // Everything received on links so far, and when its last byte came (mono_s()).
  std::string received();
  double last_received_at();
  // I frames the stack still holds for the link, unsent or unacknowledged
  // (the AGW 'Y' query); -1 before the first answer.
  int outstanding();
  bool ask_outstanding();

 private:
  void run();
  bool send_frame(char kind, int pid, std::string_view data);
  int fd_ = -1;
  int wake_[2] = {-1, -1};
  std::string call_, peer_;
  std::mutex mutex_;
  bool registered_ = false, linked_ = false, ended_ = false;
  std::string received_;
  double last_at_ = 0;
  int outstanding_ = -1;
  std::thread thread_;
};

}  // namespace bench
