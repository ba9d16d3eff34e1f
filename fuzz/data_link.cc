// The data link driven by any sequence of frames and timer events. Two ways:
// one link fed forged frames (no crash, the state always one of the table's,
// sequence numbers in range, never more I frames out than the window, a
// frame delivered only when it is the next in sequence and only once), and
// two links over a channel that loses what the input says (what arrives is
// always in order and never twice, across resets too; with no reset, the
// start of what was sent).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

#include "tnc/ax25_frame.h"
#include "tnc/data_link.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool more() const { return at < size; }
  uint8_t next() { return at < size ? data[at++] : 0; }
};

tnc::Ax25Address call(const char* text) {
  tnc::Ax25Address a;
  std::string reason;
  tnc::ax25_parse_address(text, &a, &reason);
  return a;
}

// maxframe: the window's bound whatever an XID in the middle of the link agreed.
void check_link(const tnc::DataLink& link, int maxframe) {
  int state = static_cast<int>(link.state());
  if (state < static_cast<int>(tnc::LinkState::Disconnected) || state > static_cast<int>(tnc::LinkState::AwaitingRelease))
    __builtin_trap();
  int m = link.modulo128() ? 128 : 8;
  if (link.va() < 0 || link.va() >= m || link.vr() < 0 || link.vr() >= m || link.vs() < 0 || link.vs() >= m)
    __builtin_trap();
  if (((link.vs() - link.va() + m) % m) > m - 1) __builtin_trap();
  if (link.window() > m - 1 || link.window() > maxframe) __builtin_trap();
  if (link.outstanding() > static_cast<size_t>(std::min(maxframe, m - 1))) {
    fprintf(stderr, "%zu I frames out, window %d\n", link.outstanding(), link.window());
    __builtin_trap();
  }
}

constexpr tnc::Ax25Type TYPES[] = {tnc::Ax25Type::I,    tnc::Ax25Type::RR,    tnc::Ax25Type::RNR, tnc::Ax25Type::REJ,
                                   tnc::Ax25Type::SREJ, tnc::Ax25Type::SABM,  tnc::Ax25Type::SABME, tnc::Ax25Type::DISC,
                                   tnc::Ax25Type::DM,   tnc::Ax25Type::UA,    tnc::Ax25Type::FRMR, tnc::Ax25Type::UI,
                                   tnc::Ax25Type::XID,  tnc::Ax25Type::TEST};

void single(Input& in) {
  tnc::LinkSettings settings;
  settings.maxframe = 1 + in.next() % 7;
  settings.paclen = 1 + in.next() % 64;
  settings.retry = in.next() % 6;
  settings.hbaud = (in.next() & 1) ? 1200 : 0;
  tnc::DataLink link(call("N0AAA"), settings);
  int64_t now = 1000;
  while (in.more()) {
    uint8_t op = in.next();
    switch (op % 7) {
      case 0: {  // a frame from the peer (or, sometimes, from someone else)
        tnc::Ax25Frame f;
        f.destination = call("N0AAA");
        f.source = (op & 0x80) ? call("N0CCC") : call("N0BBB");
        uint8_t b = in.next();
        f.type = TYPES[b % std::size(TYPES)];
        f.set_command((b & 0x40) != 0);
        f.poll_final = (b & 0x80) != 0;
        f.modulo128 = link.modulo128();
        int m = f.modulo128 ? 128 : 8;
        f.nr = in.next() % m;
        f.ns = in.next() % m;
        f.info.assign(in.next() % 8, 'x');
        if (f.type == tnc::Ax25Type::I && (op & 0x40)) f.info.push_back(static_cast<char>(in.next()));
        int vr_before = link.vr();
        bool accepting = link.state() == tnc::LinkState::Connected || link.state() == tnc::LinkState::TimerRecovery;
        link.receive(f, now);
        int delivered = 0;
        for (tnc::LinkEvent e; link.take_event(&e);) {
          if (e.kind != tnc::LinkEvent::Kind::Data) continue;
          ++delivered;
          // Only an I frame that is the next expected, and only once.
          if (!accepting || f.type != tnc::Ax25Type::I || f.ns != vr_before || e.data != f.info) __builtin_trap();
        }
        if (delivered > 1) __builtin_trap();
        break;
      }
      case 1:
        now += in.next() * 37;
        link.serve_timers(now);
        break;
      case 2: {
        int64_t due = link.next_deadline();
        if (due >= 0) {
          if (due < now - 1) __builtin_trap();  // a deadline left behind in the past
          now = std::max(now, due);
          link.serve_timers(now);
        }
        break;
      }
      case 3:
        link.send(std::string(in.next() % 100, 'd'), now);
        break;
      case 4:
        link.connect(call("N0BBB"), {}, (op & 0x80) != 0, now);
        break;
      case 5:
        if (op & 0x80) link.disconnect_now(now);
        else link.disconnect(now);
        break;
      case 6:
        link.set_own_busy((op & 0x80) != 0, now);
        break;
    }
    for (tnc::Ax25Frame f; link.take_frame(&f);) {
      if (f.type == tnc::Ax25Type::I && f.info.size() > static_cast<size_t>(settings.paclen)) __builtin_trap();
    }
    for (tnc::LinkEvent e; link.take_event(&e);) {
    }
    check_link(link, settings.maxframe);
  }
}

void pair(Input& in) {
  tnc::LinkSettings settings;
  settings.maxframe = 1 + in.next() % 7;
  // Whole four-byte tokens in every I frame: each token a number, so that a
  // byte delivered twice, or out of order, shows across resets too.
  settings.paclen = 4 * (1 + in.next() % 8);
  settings.retry = 10;
  settings.hbaud = (in.next() & 1) ? 1200 : 0;
  bool v22 = (in.next() & 1) != 0;
  tnc::DataLink a(call("N0AAA"), settings), b(call("N0BBB"), settings);
  tnc::DataLink* link[2] = {&a, &b};
  std::deque<std::string> wire[2];  // frames in flight from each side, in order
  std::string sent[2], got[2];
  uint32_t next_token = 1, last_token[2] = {0, 0};
  bool trusted = true;  // until a link goes down or starts over
  bool was_up[2] = {false, false};
  int64_t now = 1000;
  a.connect(call("N0BBB"), {}, v22, now);
  auto collect = [&] {
    for (int i = 0; i < 2; ++i) {
      for (tnc::Ax25Frame f; link[i]->take_frame(&f);) wire[i].push_back(tnc::ax25_encode(f));
      for (tnc::LinkEvent e; link[i]->take_event(&e);) {
        if (e.kind == tnc::LinkEvent::Kind::Data) {
          got[1 - i] += e.data;
          if (e.data.size() % 4) {
            fprintf(stderr, "a piece of %zu bytes\n", e.data.size());
            __builtin_trap();
          }
          for (size_t at = 0; at < e.data.size(); at += 4) {
            uint32_t token = 0;
            for (size_t k = 0; k < 4; ++k) token = (token << 8) | static_cast<uint8_t>(e.data[at + k]);
            if (token <= last_token[1 - i]) {
              fprintf(stderr, "token %u after %u: twice or out of order\n", token, last_token[1 - i]);
              __builtin_trap();
            }
            last_token[1 - i] = token;
          }
        }
        else if (e.kind == tnc::LinkEvent::Kind::Connected && !was_up[i]) was_up[i] = true;
        else trusted = false;
      }
      bool up = link[i]->state() == tnc::LinkState::Connected || link[i]->state() == tnc::LinkState::TimerRecovery;
      if (was_up[i] && !up) trusted = false;
      check_link(*link[i], settings.maxframe);
      // No XID between these two: the window in force is the bound.
      if (link[i]->outstanding() > static_cast<size_t>(link[i]->window())) __builtin_trap();
    }
    for (int i = 0; i < 2; ++i) {
      // got[i]: what side i sent that the other side delivered.
      if (trusted && sent[i].compare(0, got[i].size(), got[i]) != 0) {
        fprintf(stderr, "delivered %zu bytes that are not the start of the %zu sent\n", got[i].size(), sent[i].size());
        __builtin_trap();
      }
    }
  };
  collect();
  while (in.more()) {
    uint8_t op = in.next();
    int side = op & 1;
    switch ((op >> 1) % 6) {
      case 0:
      case 1:  // deliver the oldest frame in flight from side
        if (!wire[side].empty()) {
          tnc::Ax25Frame f;
          std::string reason;
          std::string bytes = wire[side].front();
          wire[side].pop_front();
          if (tnc::ax25_decode(bytes, link[1 - side]->modulo128(), &f, &reason)) link[1 - side]->receive(f, now);
        }
        break;
      case 2:  // lose it
        if (!wire[side].empty()) wire[side].pop_front();
        break;
      case 3: {  // time passes: to the next deadline, or a little
        int64_t due = -1;
        for (auto* l : link) {
          int64_t d = l->next_deadline();
          if (d >= 0 && (due < 0 || d < due)) due = d;
        }
        now = (op & 0x80) || due < 0 ? now + in.next() * 11 : std::max(now, due);
        for (auto* l : link) l->serve_timers(now);
        break;
      }
      case 5: {  // the peer of side finds a frame wrong: FRMR, and side starts over
        // Only on a link that is up: an FRMR to SABME comes from a station
        // that never answers SABME with UA, which the other link here does.
        tnc::LinkState st = link[side]->state();
        if (st != tnc::LinkState::Connected && st != tnc::LinkState::TimerRecovery) break;
        tnc::Ax25Frame f;
        f.destination = side ? call("N0BBB") : call("N0AAA");
        f.source = side ? call("N0AAA") : call("N0BBB");
        f.set_command(false);
        f.type = tnc::Ax25Type::FRMR;
        link[side]->receive(f, now);
        break;
      }
      case 4: {  // data to send
        std::string data;
        for (int n = 1 + in.next() % 12; n > 0; --n, ++next_token)
          for (int k = 3; k >= 0; --k) data += static_cast<char>((next_token >> (8 * k)) & 0xFF);
        if (link[side]->state() == tnc::LinkState::Connected || link[side]->state() == tnc::LinkState::TimerRecovery) {
          link[side]->send(data, now);
          sent[side] += data;
        }
        break;
      }
    }
    collect();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Input in{data + 1, size - 1};
  if (data[0] & 1) pair(in);
  else single(in);
  return 0;
}
