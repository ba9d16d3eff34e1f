// The sending end of YAPP for one file: SI, the header, data packets as fast
// as the link takes them, EF and ET, with the far end's answers and the time
// in. The receiver's answer to the header chooses plain YAPP (RF), YAPP-C
// (RT) or a resume from the size it has (RE).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tnc/yapp_files.h"
#include "tnc/yapp_packet.h"
#include "tnc/yapp_result.h"

namespace tnc {

struct YappSenderOptions {
  size_t paclen = 128;             // each data packet fills one I frame of this size
  int64_t timeout_ms = 60000;      // for an answer, once the link has delivered what we sent
  int init_tries = 3;              // SI sent this often before giving up
  int64_t cancel_wait_ms = 30000;  // how long CN waits for CA
};

class YappSender {
 public:
  enum class State { Init, Header, Data, EndOfFile, EndOfTransfer, CancelWait, Done };

  // name is what the header offers; stamp its date and time (yapp_stamp), or empty.
  YappSender(YappSource& source, std::string name, int64_t size, std::string stamp, int64_t now,
             const YappSenderOptions& options = {});

  // Bytes from the link.
  void input(std::string_view bytes, int64_t now);
  // Packets for the link: every answer and control packet, and data packets
  // while they fit in room bytes.
  std::string take_output(size_t room, int64_t now);
  // The link still holds bytes the far end has not acknowledged: it cannot
  // have answered them yet, so the wait for its answer starts again.
  void link_holding(int64_t now);
  // The operator's ESC: CN, then a wait for CA.
  void cancel(int64_t now);
  void link_lost(int64_t now);
  int64_t deadline() const;
  void serve_timers(int64_t now);

  State state() const { return state_; }
  bool done() const { return state_ == State::Done; }
  // Waits only for room on the link to send data.
  bool wants_room() const { return state_ == State::Data; }
  const std::string& name() const { return result_.name; }
  int64_t size() const { return result_.size; }
  // Bytes handed to the link so far, the resumed part included.
  int64_t bytes() const { return result_.bytes; }
  const YappResult& result() const { return result_; }

 private:
  void packet(const YappPacket& p, int64_t now);
  void start_data(bool checksum, int64_t offset, int64_t now);
  void abort(YappEnd end, std::string reason, int64_t now);
  void finish(YappEnd end, std::string reason);
  void cancelled_there(const YappPacket& p);
  void send_ca_and_end();
  void wait_answer(int64_t now) { deadline_ = now + options_.timeout_ms; }

  YappSource& source_;
  YappSenderOptions options_;
  std::string stamp_;
  YappDecoder decoder_;
  State state_ = State::Init;
  int tries_ = 1;
  int64_t deadline_ = -1;
  std::string out_;
  YappResult result_;
};

}  // namespace tnc
