// Both ends of YAPP driven by any sequence of packets, raw bytes, cancels,
// lost links and time. Beyond surviving it: the receiver uses plain names
// only (never a path out of its directory, nothing hidden, no control bytes),
// never writes more than the header's size, and a file that was there before
// is only ever continued, never changed; the sender never hands over more than
// the file; and once the packets stop, both ends come to an end within a few
// deadlines.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "tests/support/fake_yapp_folder.h"
#include "tnc/yapp_receiver.h"
#include "tnc/yapp_sender.h"

namespace {

using namespace tnc;

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool empty() const { return at >= size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
  std::string bytes(size_t n) {
    std::string out;
    while (n-- > 0 && !empty()) out += static_cast<char>(byte());
    return out;
  }
};

void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  __builtin_trap();
}

// A packet of the protocol, shaped by the input so that the machines reach
// their later states, or raw bytes.
std::string packet(Input& in, bool checksum) {
  switch (in.byte() % 14) {
    case 0: return yapp_si();
    case 1: {
      std::string name = in.bytes(in.byte() % 24);
      int64_t size = in.byte() % 2 ? in.byte() * 37 : in.byte();
      return yapp_header(name, size, in.byte() % 2 ? "5E23A1F5" : "");
    }
    case 2: return yapp_data(in.bytes(1 + in.byte() % 200), checksum);
    case 3: return yapp_ef();
    case 4: return yapp_et();
    case 5: return yapp_ack(YappKind::CA);
    case 6: return yapp_cancel(in.bytes(in.byte() % 8));
    case 7: return yapp_ack(YappKind::RR);
    case 8: return yapp_ack(in.byte() % 2 ? YappKind::RT : YappKind::RF);
    case 9: return yapp_resume(in.byte() * 3, in.byte() % 2);
    case 10: return yapp_ack(in.byte() % 2 ? YappKind::AF : YappKind::AT);
    case 11: return yapp_not_ready(in.bytes(in.byte() % 8));
    default: return in.bytes(1 + in.byte() % 16);
  }
}

void check_names(const FakeYappFolder& folder) {
  for (const std::string& name : folder.names_used) {
    bool bad = name.empty() || name.front() == '.' || name.find('/') != std::string::npos;
    for (char c : name) bad = bad || static_cast<uint8_t>(c) < 0x20 || c == 0x7F;
    if (bad) fail("a name that is no plain name", name);
  }
}

void check_before(const FakeYappFolder& folder, const std::map<std::string, std::string>& before) {
  // What was there is still there, or continued as a part or a complete file.
  for (const auto& [name, content] : before) {
    bool kept = false;
    for (const auto& [now_name, now_content] : folder.files)
      if (now_name.compare(0, name.size(), name) == 0 && now_content.compare(0, content.size(), content) == 0) kept = true;
    if (!kept) fail("a file that was there was changed", name);
  }
}

void receiver(Input& in) {
  FakeYappFolder folder;
  uint8_t flags = in.byte();
  if (flags & 1) folder.files["a"] = "abc";
  if (flags & 2) folder.files["a.part"] = std::string(40, 'p');
  if (flags & 4) folder.room = in.byte() * 4;
  YappReceiverOptions options;
  options.checksum = flags & 8;
  options.resume = flags & 16;
  std::map<std::string, std::string> before = folder.files;
  int64_t now = 0;
  YappReceiver rx(folder, now, options);
  size_t checked = 0;
  while (!in.empty()) {
    uint8_t op = in.byte();
    if (op < 200) rx.input(packet(in, options.checksum), now);
    else if (op < 240) now += in.byte() * 1000;
    else if (op < 250) rx.cancel(now);
    else rx.link_lost(now);
    rx.serve_timers(now);
    rx.take_output();
    if (rx.size() >= 0 && rx.bytes() > rx.size()) fail("more bytes than the header's size", std::to_string(rx.bytes()));
    if (!folder.open_name.empty() && rx.state() == YappReceiver::State::Data &&
        static_cast<int64_t>(folder.files[folder.open_name].size()) > rx.size())
      fail("a file longer than its header's size", folder.open_name);
    for (; checked < rx.results().size(); ++checked) {
      const YappResult& r = rx.results()[checked];
      if (r.size >= 0 && r.bytes > r.size) fail("a result over its size", r.name);
      auto it = folder.files.find(r.name);
      if (r.end == YappEnd::Complete && (it == folder.files.end() || static_cast<int64_t>(it->second.size()) != r.size))
        fail("a complete file that is not its size", r.name);
    }
  }
  for (int i = 0; i < 4 && !rx.done(); ++i) rx.serve_timers(rx.deadline());
  if (!rx.done()) fail("the receiver does not end", "");
  if (!folder.open_name.empty()) fail("a file left open", folder.open_name);
  check_names(folder);
  check_before(folder, before);
}

void sender(Input& in) {
  uint8_t flags = in.byte();
  std::string content = in.bytes(flags % 64) + std::string(in.byte() * 3, 'x');
  FakeYappSource source(content);
  if (flags & 64) source.fail_at = in.byte();
  YappSenderOptions options;
  options.paclen = 1 + in.byte();
  int64_t now = 0;
  YappSender tx(source, "f", static_cast<int64_t>(content.size()), flags & 128 ? "5E23A1F5" : "", now, options);
  int64_t sent = 0;
  bool checksum = false;
  while (!in.empty()) {
    uint8_t op = in.byte();
    if (op < 200) tx.input(packet(in, false), now);
    else if (op < 230) now += in.byte() * 1000;
    else if (op < 240) tx.link_holding(now);
    else if (op < 250) tx.cancel(now);
    else tx.link_lost(now);
    tx.serve_timers(now);
    checksum = tx.result().checksum;
    YappDecoder d;
    d.set_checksum(checksum);
    d.feed(tx.take_output(in.byte() * 8, now));
    for (YappPacket p; d.take(&p);)
      if (p.kind == YappKind::DT) sent += static_cast<int64_t>(p.data.size());
    if (tx.result().resumed_from + sent > static_cast<int64_t>(content.size()) || tx.bytes() > tx.size())
      fail("more data than the file", std::to_string(sent));
  }
  // The link goes on taking what is sent; no answer comes any more.
  for (int i = 0; i < 6 && !tx.done(); ++i) {
    tx.take_output(1 << 20, now);
    if (tx.deadline() >= 0) tx.serve_timers(now = tx.deadline());
  }
  if (!tx.done()) fail("the sender does not end", "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  if (in.byte() % 2) receiver(in);
  else sender(in);
  return 0;
}
