#include "tnc/yapp_transfer.h"

namespace tnc {

bool yapp_starts(std::string_view data) { return data == yapp_si(); }

YappTransfer::YappTransfer(int stream, const Ax25Address& peer, std::unique_ptr<YappSource> source, std::string name,
                           int64_t size, std::string stamp, size_t paclen, int64_t now)
    : stream_(stream), peer_(peer), source_(std::move(source)) {
  YappSenderOptions options;
  options.paclen = paclen;
  sender_.emplace(*source_, std::move(name), size, std::move(stamp), now, options);
}

YappTransfer::YappTransfer(int stream, const Ax25Address& peer, YappFolder& folder, int64_t now)
    : stream_(stream), peer_(peer) {
  receiver_.emplace(folder, now);
}

void YappTransfer::input(std::string_view bytes, int64_t now) {
  if (sender_) sender_->input(bytes, now);
  else receiver_->input(bytes, now);
}

std::string YappTransfer::take_output(size_t room, bool held, int64_t now) {
  if (!sender_) return receiver_->take_output();
  if (held) sender_->link_holding(now);
  return sender_->take_output(room, now);
}

void YappTransfer::cancel(int64_t now) {
  if (sender_) sender_->cancel(now);
  else receiver_->cancel(now);
}

void YappTransfer::link_lost(int64_t now) {
  if (sender_) sender_->link_lost(now);
  else receiver_->link_lost(now);
}

int64_t YappTransfer::deadline() const { return sender_ ? sender_->deadline() : receiver_->deadline(); }

void YappTransfer::serve_timers(int64_t now) {
  if (sender_) sender_->serve_timers(now);
  else receiver_->serve_timers(now);
}

bool YappTransfer::done() const { return sender_ ? sender_->done() : receiver_->done(); }

std::string YappTransfer::name() const {
  if (sender_) return sender_->name();
  const std::vector<YappResult>& r = receiver_->results();
  bool between = receiver_->state() != YappReceiver::State::Data && !r.empty();
  if (between) return r.back().name;
  return receiver_->offered_name().empty() ? std::string() : yapp_safe_name(receiver_->offered_name());
}

int64_t YappTransfer::size() const { return sender_ ? sender_->size() : receiver_->size(); }

int64_t YappTransfer::bytes() const { return sender_ ? sender_->bytes() : receiver_->bytes(); }

std::vector<YappResult> YappTransfer::take_results() {
  std::vector<YappResult> out;
  if (sender_) {
    if (sender_->done() && results_taken_ == 0) {
      out.push_back(sender_->result());
      results_taken_ = 1;
    }
    return out;
  }
  const std::vector<YappResult>& r = receiver_->results();
  for (; results_taken_ < r.size(); ++results_taken_) out.push_back(r[results_taken_]);
  return out;
}

}  // namespace tnc
