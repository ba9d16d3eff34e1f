// The receiving end of YAPP: the far end's packets and the time in, our
// answers and the file's writes out. It answers a header with RT (YAPP-C)
// unless told not to, and with RE where a shorter copy of the file is already
// here and the sender shows the extensions that came with resume (the
// header's date and time). The file grows as NAME.part and takes its name
// only when every byte of the header's size is in; whatever ends it sooner
// leaves the .part for a later resume.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tnc/yapp_files.h"
#include "tnc/yapp_packet.h"
#include "tnc/yapp_result.h"

namespace tnc {

struct YappReceiverOptions {
  bool checksum = true;   // answer RT, not RF
  bool resume = true;     // answer RE where a shorter copy is here
  int64_t timeout_ms = 120000;  // silence from the sender that ends it
  int64_t cancel_wait_ms = 30000;  // how long CN waits for CA
};

// A received name as a plain name in the receiving directory: its last path
// component (DOS's '\' and ':' count), without leading dots, control bytes
// and '/' replaced, never empty.
std::string yapp_safe_name(std::string_view name);

class YappReceiver {
 public:
  enum class State { WaitInit, WaitHeader, Data, CancelWait, Done };

  YappReceiver(YappFolder& folder, int64_t now, const YappReceiverOptions& options = {});

  // Bytes from the link.
  void input(std::string_view bytes, int64_t now);
  // The operator's ESC: CN, then a wait for CA.
  void cancel(int64_t now);
  void link_lost(int64_t now);
  // When serve_timers() is next due; -1 when done.
  int64_t deadline() const;
  void serve_timers(int64_t now);
  // Packets for the link since the last call.
  std::string take_output();

  State state() const { return state_; }
  bool done() const { return state_ == State::Done; }
  // The file under way (or the last one): its name as offered, size, bytes.
  const std::string& offered_name() const { return offered_; }
  int64_t size() const { return current_.size; }
  int64_t bytes() const { return current_.bytes; }
  // Every file of the exchange that ended, in order; the last may be partial.
  const std::vector<YappResult>& results() const { return results_; }

 private:
  void packet(const YappPacket& p, int64_t now);
  void header(const YappPacket& p);
  void data(const YappPacket& p, int64_t now);
  void end_of_file(int64_t now);
  // Sends CN and waits for CA; the file so far is kept.
  void abort(YappEnd end, std::string reason, int64_t now);
  // Ends with the far end's cancel answered.
  void cancelled_there(const YappPacket& p);
  // Closes a file still open and records it.
  void finish_file(YappEnd end, std::string reason);
  void finish(YappEnd end, std::string reason);
  std::string free_name(const std::string& base);
  void send(std::string packet) { out_ += packet; }

  YappFolder& folder_;
  YappReceiverOptions options_;
  YappDecoder decoder_;
  State state_ = State::WaitInit;
  int64_t deadline_ = -1;
  std::string out_;
  std::string offered_;
  std::string target_;  // the plain name it is to take when complete
  bool open_ = false;
  bool pending_ = false;  // current_ is a file not yet in results_
  YappResult current_;
  std::vector<YappResult> results_;
};

}  // namespace tnc
