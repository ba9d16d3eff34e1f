#include "tnc/yapp_sender.h"

#include <algorithm>
#include <utility>

namespace tnc {

YappSender::YappSender(YappSource& source, std::string name, int64_t size, std::string stamp, int64_t now,
                       const YappSenderOptions& options)
    : source_(source), options_(options), stamp_(std::move(stamp)) {
  result_.sending = true;
  result_.name = std::move(name);
  result_.size = size;
  out_ = yapp_si();
  wait_answer(now);
}

void YappSender::input(std::string_view bytes, int64_t now) {
  if (state_ == State::Done) return;
  decoder_.feed(bytes);
  for (YappPacket p; state_ != State::Done && decoder_.take(&p);) packet(p, now);
}

void YappSender::packet(const YappPacket& p, int64_t now) {
  if (p.kind == YappKind::TX) return;  // a server's text: nothing to answer
  if (state_ == State::CancelWait) {
    if (p.kind == YappKind::CN) send_ca_and_end();
    else if (p.kind == YappKind::CA) finish(result_.end, result_.reason);
    return;
  }
  if (p.kind == YappKind::CN) {
    cancelled_there(p);
    return;
  }
  std::string out_of_turn = std::string(yapp_kind_name(p.kind)) + " out of turn";
  switch (state_) {
    case State::Init:
      if (p.kind == YappKind::RR) {
        out_ += yapp_header(result_.name, result_.size, stamp_);
        state_ = State::Header;
        wait_answer(now);
      } else if (p.kind == YappKind::RF || p.kind == YappKind::RT) {
        // A receiver may take the file without its header.
        start_data(p.kind == YappKind::RT, 0, now);
      } else if (p.kind == YappKind::NR) {
        finish(YappEnd::Refused, p.data.empty() ? "not ready" : p.data);
      } else if (p.kind != YappKind::RI) {
        abort(YappEnd::Failed, out_of_turn, now);
      }
      break;
    case State::Header:
      if (p.kind == YappKind::RF || p.kind == YappKind::RT) {
        start_data(p.kind == YappKind::RT, 0, now);
      } else if (p.kind == YappKind::RE) {
        if (!p.size || *p.size > result_.size) abort(YappEnd::Failed, "a resume beyond the file's end", now);
        else start_data(p.checksum, *p.size, now);
      } else if (p.kind == YappKind::NR) {
        finish(YappEnd::Refused, p.data.empty() ? "not ready" : p.data);
      } else if (p.kind != YappKind::RR) {  // RR again: its answer to a repeated SI
        abort(YappEnd::Failed, out_of_turn, now);
      }
      break;
    case State::Data:
      abort(YappEnd::Failed, out_of_turn, now);
      break;
    case State::EndOfFile:
      if (p.kind == YappKind::AF) {
        out_ += yapp_et();
        state_ = State::EndOfTransfer;
        wait_answer(now);
      } else {
        abort(YappEnd::Failed, out_of_turn, now);
      }
      break;
    case State::EndOfTransfer:
      // After AF the file is there: anything now only ends the exchange.
      finish(YappEnd::Complete, {});
      break;
    case State::CancelWait:
    case State::Done:
      break;
  }
}

void YappSender::start_data(bool checksum, int64_t offset, int64_t now) {
  result_.checksum = checksum;
  result_.bytes = result_.resumed_from = offset;
  state_ = State::Data;
  deadline_ = -1;
  (void)now;
}

std::string YappSender::take_output(size_t room, int64_t now) {
  if (state_ == State::Data) {
    size_t overhead = result_.checksum ? 3 : 2;
    size_t chunk = options_.paclen > overhead ? std::min(options_.paclen - overhead, YAPP_MAX_DATA) : 1;
    std::string data, reason;
    while (state_ == State::Data) {
      int64_t left = result_.size - result_.bytes;
      if (left <= 0) {
        out_ += yapp_ef();
        state_ = State::EndOfFile;
        wait_answer(now);
        break;
      }
      size_t want = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(chunk)));
      if (out_.size() + want + overhead > room) break;
      data.clear();
      if (!source_.read(result_.bytes, want, data, reason) || data.empty()) {
        abort(YappEnd::Failed, data.empty() && reason.empty() ? "the file ended early" : "cannot read the file: " + reason,
              now);
        break;
      }
      if (data.size() > want) data.resize(want);
      out_ += yapp_data(data, result_.checksum);
      result_.bytes += static_cast<int64_t>(data.size());
    }
  }
  return std::exchange(out_, {});
}

void YappSender::link_holding(int64_t now) {
  if (deadline_ >= 0 && state_ != State::CancelWait && state_ != State::Done) wait_answer(now);
}

void YappSender::cancel(int64_t now) {
  if (state_ == State::Done || state_ == State::CancelWait) return;
  abort(YappEnd::CancelledHere, "cancelled", now);
}

void YappSender::link_lost(int64_t) {
  if (state_ == State::Done) return;
  if (state_ == State::CancelWait) finish(result_.end, result_.reason);
  else if (state_ == State::EndOfTransfer) finish(YappEnd::Complete, {});
  else finish(YappEnd::LinkLost, "the link was lost");
}

void YappSender::abort(YappEnd end, std::string reason, int64_t now) {
  out_ += yapp_cancel(reason);
  result_.end = end;
  result_.reason = std::move(reason);
  state_ = State::CancelWait;
  deadline_ = now + options_.cancel_wait_ms;
}

void YappSender::send_ca_and_end() {
  out_ += yapp_ack(YappKind::CA);
  finish(result_.end, result_.reason);
}

void YappSender::cancelled_there(const YappPacket& p) {
  out_ += yapp_ack(YappKind::CA);
  finish(YappEnd::CancelledThere, p.data.empty() ? "cancelled by the receiver" : "cancelled by the receiver: " + p.data);
}

void YappSender::finish(YappEnd end, std::string reason) {
  result_.end = end;
  result_.reason = std::move(reason);
  state_ = State::Done;
  deadline_ = -1;
}

int64_t YappSender::deadline() const { return state_ == State::Done ? -1 : deadline_; }

void YappSender::serve_timers(int64_t now) {
  if (state_ == State::Done || deadline_ < 0 || now < deadline_) return;
  switch (state_) {
    case State::Init:
      if (tries_ < options_.init_tries) {
        ++tries_;
        out_ += yapp_si();
        wait_answer(now);
      } else {
        abort(YappEnd::Failed, "no answer to SI", now);
      }
      break;
    case State::EndOfTransfer:
      finish(YappEnd::Complete, {});
      break;
    case State::CancelWait:
      finish(result_.end, result_.reason);
      break;
    default:
      abort(YappEnd::Failed, "no answer from the receiver", now);
      break;
  }
}

}  // namespace tnc
