/*
 * Plays the radio side of a KISS TNC: bytes from the host are unpacked into AX.25 frames and fed
 * to a data link that acts as the far station. receive() and tick() both finish with drain(),
 * which turns link events into queued answers and link frames into KISS output, and then hand over
 * out_. Answers wait until tick() finds them due, so the caller has to call tick() at the time
 * next_event_ms() gives. Times are milliseconds on the caller's clock, and -1 marks a timer that
 * is off.
 */
#include "tools/tncsim/kiss_far_end.h"

#include <algorithm>

#include "tnc/command_words.h"

namespace tncsim {
namespace {

constexpr int64_t ANSWER_DELAY_MS = 600;
constexpr int64_t HANG_UP_DELAY_MS = 500;

// Heard on the air: source, destination, path, text.
struct HeardFrame {
  std::string_view source, destination, digipeater, text;
  bool repeated;
};
constexpr HeardFrame FRAMES[] = {
    {"KD4ABC", "CQ", "WIDE1-1", "CQ CQ de KD4ABC, anyone around tonight?", false},
    {"W1AW", "BEACON", "", "W1AW bulletin station, Newington CT", false},
    {"N2DEF", "K1ABC", "KC3GHI", "Are you on tonight for the net?", true},
    {"VE3JKL-1", "ID", "", "VE3JKL-1/R digipeater", false},
    {"K5MNO", "QST", "WIDE2-1", "Net tonight at 2000 local on 145.01", false},
};
// The gap before the frame of the same index: starting at 10000, frames go out at 11500, 14000 and
// 15800 if tick() is punctual.
constexpr int64_t FRAME_GAPS_MS[] = {1500, 2500, 1800, 3500, 2200};

constexpr std::string_view ANSWERS[] = {
    "Good to hear you over KISS, name here is Sam.",
    "Rig here is a 2m radio into a J-pole on the roof.",
    "Copy that. Send bye to end the contact.",
};

tnc::Ax25Address address(std::string_view text) {
  tnc::Ax25Address a;
  std::string reason;
  tnc::ax25_parse_address(text, &a, &reason);
  return a;
}

}  // namespace

KissFarEnd::KissFarEnd(int64_t now_ms, bool heard_frames) : link_(address("W1AW"), tnc::LinkSettings{}) {
  if (heard_frames) frame_due_ = now_ms + FRAME_GAPS_MS[0];
}

std::string KissFarEnd::take() {
  std::string out;
  out.swap(out_);
  return out;
}

std::string KissFarEnd::receive(std::string_view bytes, int64_t now) {
  kiss_.feed(bytes);
  for (tnc::KissFrame f; kiss_.take(&f);) {
    tnc::Ax25Frame frame;
    std::string reason;
    size_t header = 0;
    // Addresses come first, because the rest can't be decoded until it is known whether this link
    // counts modulo 8 or 128.
    if (!tnc::ax25_decode_addresses(f.payload, &frame, &header, &reason)) continue;
    // The far station answers to whatever call the host dials.
    if (link_.idle()) link_.set_mycall(frame.destination);
    if (!frame.destination.same_station(link_.mycall())) continue;
    if (!tnc::ax25_decode(f.payload, !link_.idle() && link_.modulo128(), &frame, &reason)) continue;
    link_.receive(frame, now);
  }
  drain(now);
  return take();
}

std::string KissFarEnd::tick(int64_t now) {
  link_.serve_timers(now);
  // Looking at the front is enough: each answer gets the same delay, so the queue is in due order
  // while now does not go back. One that falls due outside a contact is dropped.
  while (!answers_.empty() && answers_.front().first <= now) {
    if (link_.state() == tnc::LinkState::Connected || link_.state() == tnc::LinkState::TimerRecovery)
      link_.send(answers_.front().second, now);
    answers_.pop_front();
  }
  // After the answers, so that a late tick still hands over the goodbye before the disconnect: a
  // bye at 1000 is answered at 1600 and hung up at 2100.
  if (hang_up_due_ >= 0 && hang_up_due_ <= now) {
    hang_up_due_ = -1;
    link_.disconnect(now);
  }
  if (frame_due_ >= 0 && frame_due_ <= now) {
    const HeardFrame& h = FRAMES[frame_index_ % std::size(FRAMES)];
    tnc::Ax25Frame f;
    f.source = address(h.source);
    f.destination = address(h.destination);
    if (!h.digipeater.empty()) {
      f.digipeaters.push_back(address(h.digipeater));
      f.digipeaters.back().flag = h.repeated;
    }
    f.set_command(true);
    f.info = std::string(h.text) + "\r";
    out_ += tnc::kiss_data_frame(0, tnc::ax25_encode(f));
    ++frame_index_;
    frame_due_ = now + FRAME_GAPS_MS[frame_index_ % std::size(FRAME_GAPS_MS)];
  }
  drain(now);
  return take();
}

int64_t KissFarEnd::next_event_ms() const {
  int64_t next = link_.next_deadline();
  for (int64_t d : {answers_.empty() ? -1 : answers_.front().first, hang_up_due_, frame_due_})
    if (d >= 0 && (next < 0 || d < next)) next = d;
  return next;
}

void KissFarEnd::answer(std::string_view line, int64_t now) {
  std::string said = tnc::command_upper(line);
  if (said == "BYE" || said == "B" || said == "73") {
    answers_.push_back({now + ANSWER_DELAY_MS, "73, thanks for the contact.\r"});
    hang_up_due_ = now + ANSWER_DELAY_MS + HANG_UP_DELAY_MS;
    return;
  }
  answers_.push_back({now + ANSWER_DELAY_MS, "Roger, you said: " + std::string(line) + "\r" +
                                                 std::string(ANSWERS[answer_index_++ % std::size(ANSWERS)]) + "\r"});
}

void KissFarEnd::drain(int64_t now) {
  for (tnc::LinkEvent e; link_.take_event(&e);) {
    switch (e.kind) {
      case tnc::LinkEvent::Kind::Connected:
        partial_.clear();
        answers_.push_back({now + ANSWER_DELAY_MS, "Welcome to W1AW's simulated station. Say something.\r"});
        break;
      case tnc::LinkEvent::Kind::Data:
        // Text may arrive split over several events, so it gathers in partial_ until a CR: "hel"
        // and then "lo" with a CR make one line, hello. LF is skipped and empty lines get no
        // answer.
        for (char c : e.data) {
          if (c == '\r') {
            if (!partial_.empty()) answer(partial_, now);
            partial_.clear();
          } else if (c != '\n') {
            partial_ += c;
          }
        }
        break;
      default:
        // On other events the waiting answers and the hang-up are dropped, so they cannot leak
        // into the next contact.
        answers_.clear();
        hang_up_due_ = -1;
        break;
    }
  }
  for (tnc::Ax25Frame f; link_.take_frame(&f);) out_ += tnc::kiss_data_frame(0, tnc::ax25_encode(f));
}

}  // namespace tncsim
