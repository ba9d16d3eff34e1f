#include "tnc/yapp_receiver.h"

#include <algorithm>
#include <utility>

namespace tnc {
namespace {

constexpr std::string_view PART = ".part";
// Names are kept short enough for any Linux file system with room for a
// suffix and .part after them.
constexpr size_t MAX_NAME = 200;
constexpr int MAX_SUFFIX = 999;

}  // namespace

std::string yapp_safe_name(std::string_view name) {
  size_t cut = name.find_last_of("/\\:");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  // A name of dots only, or one starting with a dot, would be hidden or
  // climb out of the directory.
  while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.remove_prefix(1);
  std::string out;
  for (char c : name) {
    uint8_t b = static_cast<uint8_t>(c);
    out += (b < 0x20 || b == 0x7F) ? '_' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (out.size() > MAX_NAME) out.resize(MAX_NAME);
  if (out.empty()) out = "yapp-file";
  return out;
}

YappReceiver::YappReceiver(YappFolder& folder, int64_t now, const YappReceiverOptions& options)
    : folder_(folder), options_(options), deadline_(now + options.timeout_ms) {}

void YappReceiver::input(std::string_view bytes, int64_t now) {
  if (state_ == State::Done) return;
  decoder_.feed(bytes);
  for (YappPacket p; state_ != State::Done && decoder_.take(&p);) packet(p, now);
}

void YappReceiver::packet(const YappPacket& p, int64_t now) {
  if (state_ != State::CancelWait) deadline_ = now + options_.timeout_ms;
  if (p.kind == YappKind::TX) return;  // a server's text: nothing to answer
  switch (state_) {
    case State::WaitInit:
    case State::WaitHeader:
      if (p.kind == YappKind::SI) {
        // A second SI is the sender's retry after a lost RR.
        send(yapp_ack(YappKind::RR));
        state_ = State::WaitHeader;
      } else if (p.kind == YappKind::HD) {
        header(p);
      } else if (p.kind == YappKind::ET && state_ == State::WaitHeader) {
        send(yapp_ack(YappKind::AT));
        state_ = State::Done;
        deadline_ = -1;
      } else if (p.kind == YappKind::CN) {
        cancelled_there(p);
      } else if (p.kind == YappKind::NR) {
        finish(YappEnd::Refused, p.data.empty() ? "not ready" : p.data);
      } else {
        abort(YappEnd::Failed, std::string(yapp_kind_name(p.kind)) + " out of turn", now);
      }
      break;
    case State::Data:
      if (p.kind == YappKind::DT) {
        data(p, now);
      } else if (p.kind == YappKind::EF) {
        end_of_file(now);
      } else if (p.kind == YappKind::CN) {
        cancelled_there(p);
      } else {
        abort(YappEnd::Failed, std::string(yapp_kind_name(p.kind)) + " out of turn", now);
      }
      break;
    case State::CancelWait:
      if (p.kind == YappKind::CA) {
        state_ = State::Done;
        deadline_ = -1;
      } else if (p.kind == YappKind::CN) {
        send(yapp_ack(YappKind::CA));
        state_ = State::Done;
        deadline_ = -1;
      }
      break;
    case State::Done:
      break;
  }
}

void YappReceiver::header(const YappPacket& p) {
  offered_ = p.name;
  current_ = YappResult();
  pending_ = true;
  current_.checksum = options_.checksum;
  std::string safe = yapp_safe_name(p.name);
  current_.name = safe;
  if (!p.size) {
    send(yapp_not_ready("no file size in the header"));
    finish(YappEnd::Refused, "no file size in the header");
    return;
  }
  current_.size = *p.size;
  std::string reason;
  // A sender that dates its header knows RE; an older one would take it
  // for NR and give up.
  if (options_.resume && !p.stamp.empty()) {
    std::string part = safe + std::string(PART);
    int64_t have = folder_.size_of(part);
    if (have <= 0 || have > current_.size) {
      // A shorter copy under the name itself continues as the .part.
      int64_t whole = folder_.size_of(safe);
      if (have < 0 && whole > 0 && whole < current_.size && folder_.rename(safe, part, reason)) have = whole;
      else have = -1;
    }
    if (have > 0 && folder_.open(part, false, reason)) {
      open_ = true;
      target_ = safe;
      current_.bytes = current_.resumed_from = have;
      send(yapp_resume(have, options_.checksum));
      decoder_.set_checksum(options_.checksum);
      state_ = State::Data;
      return;
    }
  }
  target_ = free_name(safe);
  if (target_.empty() || !folder_.open(target_ + std::string(PART), true, reason)) {
    if (target_.empty()) reason = "no free name for " + safe;
    std::string why = "cannot make " + (target_.empty() ? safe : target_ + std::string(PART)) + ": " + reason;
    send(yapp_not_ready(why));
    finish(YappEnd::Refused, why);
    return;
  }
  open_ = true;
  current_.name = target_;
  send(yapp_ack(options_.checksum ? YappKind::RT : YappKind::RF));
  decoder_.set_checksum(options_.checksum);
  state_ = State::Data;
}

void YappReceiver::data(const YappPacket& p, int64_t now) {
  if (!p.checksum_ok) {
    abort(YappEnd::Failed, "a data packet's checksum was wrong", now);
    return;
  }
  int64_t room = current_.size - current_.bytes;
  std::string_view bytes = p.data;
  bool over = static_cast<int64_t>(bytes.size()) > room;
  if (over) bytes = bytes.substr(0, static_cast<size_t>(std::max<int64_t>(room, 0)));
  std::string reason;
  if (!bytes.empty()) {
    if (!folder_.write(bytes, reason)) {
      // A disk that fills may have taken part of it.
      int64_t on_disk = folder_.size_of(target_ + std::string(PART));
      if (on_disk > current_.bytes) current_.bytes = std::min(on_disk, current_.size);
      abort(YappEnd::Failed, "write failed: " + reason, now);
      return;
    }
    current_.bytes += static_cast<int64_t>(bytes.size());
  }
  if (over) abort(YappEnd::Failed, "more data than the header's size", now);
}

void YappReceiver::end_of_file(int64_t now) {
  std::string reason;
  bool closed = folder_.close(reason);
  open_ = false;
  if (!closed) {
    current_.name = target_ + std::string(PART);
    abort(YappEnd::Failed, "write failed: " + reason, now);
    return;
  }
  std::string part = target_ + std::string(PART);
  if (current_.bytes < current_.size) {
    current_.name = part;
    current_.end = YappEnd::Failed;
    current_.reason = "the sender ended the file early";
  } else {
    std::string final_name = folder_.size_of(target_) < 0 ? target_ : free_name(target_);
    if (!final_name.empty() && folder_.rename(part, final_name, reason)) {
      current_.name = final_name;
      current_.end = YappEnd::Complete;
    } else {
      current_.name = part;
      current_.end = YappEnd::Failed;
      current_.reason = final_name.empty() ? "no free name" : "cannot rename it: " + reason;
    }
  }
  results_.push_back(current_);
  pending_ = false;
  send(yapp_ack(YappKind::AF));
  decoder_.set_checksum(false);
  state_ = State::WaitHeader;
}

void YappReceiver::cancel(int64_t now) {
  if (state_ == State::Done || state_ == State::CancelWait) return;
  abort(YappEnd::CancelledHere, "cancelled", now);
}

void YappReceiver::link_lost(int64_t) {
  if (state_ == State::Done) return;
  if (state_ == State::CancelWait) {
    state_ = State::Done;
    deadline_ = -1;
    return;
  }
  finish(YappEnd::LinkLost, "the link was lost");
}

void YappReceiver::abort(YappEnd end, std::string reason, int64_t now) {
  send(yapp_cancel(reason));
  finish_file(end, reason);
  state_ = State::CancelWait;
  deadline_ = now + options_.cancel_wait_ms;
}

void YappReceiver::cancelled_there(const YappPacket& p) {
  send(yapp_ack(YappKind::CA));
  finish(YappEnd::CancelledThere, p.data.empty() ? "cancelled by the sender" : "cancelled by the sender: " + p.data);
}

void YappReceiver::finish_file(YappEnd end, std::string reason) {
  // Only a file under way, or an exchange that ended before any, is recorded.
  if (!pending_ && !results_.empty()) return;
  if (open_) {
    std::string ignored;
    folder_.close(ignored);
    open_ = false;
    current_.name = target_ + std::string(PART);
  }
  current_.end = end;
  current_.reason = std::move(reason);
  results_.push_back(current_);
  pending_ = false;
}

void YappReceiver::finish(YappEnd end, std::string reason) {
  finish_file(end, std::move(reason));
  state_ = State::Done;
  deadline_ = -1;
}

int64_t YappReceiver::deadline() const { return state_ == State::Done ? -1 : deadline_; }

void YappReceiver::serve_timers(int64_t now) {
  if (state_ == State::Done || deadline_ < 0 || now < deadline_) return;
  if (state_ == State::CancelWait) {
    state_ = State::Done;
    deadline_ = -1;
    return;
  }
  abort(YappEnd::Failed, "no answer from the sender", now);
}

std::string YappReceiver::take_output() { return std::exchange(out_, {}); }

std::string YappReceiver::free_name(const std::string& base) {
  for (int i = 0; i <= MAX_SUFFIX; ++i) {
    std::string name = i == 0 ? base : base + "." + std::to_string(i);
    if (folder_.size_of(name) < 0 && folder_.size_of(name + std::string(PART)) < 0) return name;
  }
  return {};
}

}  // namespace tnc
