// The link's speed on the air: bulk text over the direwolf pair at 1200 bit/s,
// sent by Pelmor's own TNC, by the far station's stack (direwolf's own, through
// its AGW port) to Pelmor, and by gensiot's client on the same channel beside
// Pelmor. Each run gets a fresh pair whose stacks have the run's MAXFRAME and
// PACLEN; listeners on both modems' KISS ports hear every frame. For each run:
// the time from handing over the text to its last byte at the far
// application, the I frames needed and sent, the polls, the REJs, the
// duplicates the far application got, and the ratio of the channel's limit
// to the time taken, where the limit is
//
//   T = W*K + sum of t_I + (W-1)*(K + t_RR),   W = ceil(F / k) bursts,
//
// with an I frame of N bytes N+19 bytes on the air, an RR 18, each key-up K =
// TXDELAY + TXTAIL, a window of k frames one burst, and bit stuffing left
// out. The text is lines of exactly PACLEN bytes with their CR, so that a
// line is a frame and F is the same for every sender.
//
// The YAPP rows: Pelmor sends a file of the same size with ALT-U (YAPP, and
// YAPP-C when the receiver answers RT) to the test kit's receiver behind the
// far modem, on the far stack's link (the station the text rows send to;
// `link_bench --agw-link PORT CALL` is its stdin and stdout). The limit is
// the same formula over the data phase's bytes (the DT packets and EF).
// "data" is timed from the receiver's
// RF/RT heard at Pelmor's modem to EF's last byte at the far modem; "whole"
// from the upload key to the receiver's AT heard back, so its span holds the
// handshake's round trips (SI/RR, HD/RF, EF/AF, ET/AT) and the file prompt.
// Their goal: the data ratio within 0.02 of Pelmor's text row in the same run.
//
//   link_bench [--quick] [--jobs N] [--only pelmor|far|gensiot|yapp] [--frames]
//     --quick  5 kB only;  --jobs  pairs run at once (default 8, 12 for yapp);
//     --only yapp  the YAPP rows and Pelmor's text rows they are held to;
//     --frames every run's frames on the air, with their times, on stderr
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/agw_station.h"
#include "bench/air_monitor.h"
#include "bench/rig.h"
#include "tests/direwolf_pair.h"
#include "tests/piped_program.h"
#include "tests/pty_kit.h"

namespace {

using bench::AirFrame;
using bench::FrameKind;

constexpr double BIT_RATE = 1200;
// The pair's keying: TXDELAY 10 and TXTAIL 5 (in 10 ms), the same for Pelmor's TNC.
constexpr double KEY_UP_S = 0.10 + 0.05;
constexpr const char* FAR_CALL = "N0CCC";
constexpr const char* NEAR_CALL = "N0AAA";

enum class Sender { PELMOR, FAR, GENSIOT, YAPP, YAPP_C };
const char* sender_name(Sender s) {
  switch (s) {
    case Sender::PELMOR: return "Pelmor";
    case Sender::FAR: return "far stack";
    case Sender::GENSIOT: return "gensiot";
    case Sender::YAPP: return "Pelmor YAPP";
    case Sender::YAPP_C: return "Pelmor YAPP-C";
  }
  return "?";
}

struct Job {
  Sender sender;
  int bytes, k, paclen;
};

struct Result {
  Job job;
  std::string timeline;  // the frames on the air, for --frames
  bool ok = false;
  std::string failure;
  double seconds = 0, limit = 0;
  int needed = 0, i_sent = 0, polls = 0, rejs = 0, duplicates = 0, missing = 0;
  // YAPP: the data phase (limit is its limit), and the whole transfer.
  double data_seconds = 0;
  int data_needed = 0, data_sent = 0;
  double ratio() const { return seconds > 0 ? limit / seconds : 0; }
  double data_ratio() const { return data_seconds > 0 ? limit / data_seconds : 0; }
};

bool is_yapp(Sender s) { return s == Sender::YAPP || s == Sender::YAPP_C; }

// Lines of exactly paclen bytes with their CR, numbered, `bytes` in all.
std::string text_of(int bytes, int paclen) {
  std::string text;
  for (int n = 0; static_cast<int>(text.size()) < bytes; ++n) {
    char head[16];
    std::snprintf(head, sizeof head, "L%05d ", n);
    std::string line = head;
    for (int i = 0; static_cast<int>(line.size()) < paclen - 1; ++i) line += static_cast<char>('a' + (n + i) % 26);
    line += '\r';
    text += line.substr(0, static_cast<size_t>(std::min<int>(paclen, bytes - static_cast<int>(text.size()))));
  }
  return text;
}

double limit_s(size_t size, int k, int paclen) {
  int frames = 0;
  double air = 0;
  for (size_t at = 0; at < size; at += static_cast<size_t>(paclen), ++frames)
    air += (static_cast<double>(std::min<size_t>(paclen, size - at)) + 19) * 8 / BIT_RATE;
  const int bursts = (frames + k - 1) / k;
  return bursts * KEY_UP_S + air + (bursts - 1) * (KEY_UP_S + 18 * 8 / BIT_RATE);
}

// Duplicated lines and lines never seen, by their numbers.
void count_lines(const std::string& got, int lines, int* duplicates, int* missing) {
  std::map<int, int> seen;
  for (size_t at = 0; (at = got.find('L', at)) != std::string::npos; ++at) {
    if (at + 6 >= got.size() || got[at + 6] != ' ') continue;
    bool digits = true;
    for (size_t i = at + 1; i < at + 6; ++i) digits = digits && got[i] >= '0' && got[i] <= '9';
    if (digits) ++seen[std::atoi(got.substr(at + 1, 5).c_str())];
  }
  *duplicates = 0;
  *missing = 0;
  for (int n = 0; n < lines; ++n) {
    auto it = seen.find(n);
    if (it == seen.end()) ++*missing;
    else *duplicates += it->second - 1;
  }
}

// Frames of one station on the air during [from, to].
std::vector<AirFrame> frames_of(const std::vector<AirFrame>& all, const std::string& call, double from, double to) {
  std::vector<AirFrame> out;
  for (const AirFrame& f : all)
    if (f.from == call && f.t >= from && f.t <= to) out.push_back(f);
  return out;
}

// Pelmor with its own TNC on a KISS port, past its title screen.
class Pelmor {
 public:
  Pelmor(int kiss_port, const std::string& tag) {
    dir_ = std::filesystem::temp_directory_path() / ("pelmor-link-bench-" + std::to_string(getpid()) + "-" + tag);
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "pelmor.cfg") << "COM1DEVICE socket://127.0.0.1:" << kiss_port << "\nFLOW NONE\nTNC KISS\nMYCALL "
                                       << NEAR_CALL << "\nSOUND OFF\nMORSESPEED 0\n";
    std::ofstream(dir_ / "ignore.ver");
    term_ = std::make_unique<bench::Terminal>(std::vector<std::string>{PELMOR_BINARY}, dir_.string());
    if (!term_->wait_for("Press any key to begin.....", 10000)) {
      failure_ = "no title screen\n" + term_->dump();
      return;
    }
    term_->send(" ");
    if (!term_->wait_for("Pelmor Version", 5000)) failure_ = "no status row\n" + term_->dump();
  }
  ~Pelmor() {
    term_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& failure() const { return failure_; }
  bench::Terminal& term() { return *term_; }
  const std::filesystem::path& dir() const { return dir_; }
  void type(std::string_view line) {
    term_->send(line);
    term_->send("\r");
  }
  // Its TNC's settings, each answered before the next.
  bool setup(int k, int paclen) {
    for (std::string command : {std::string("ECHO OFF"), std::string("TXDELAY 10"), "MAXFRAME " + std::to_string(k),
                                "PACLEN " + std::to_string(paclen)}) {
      type(command);
      term_->pump(150);
    }
    return term_->wait_for("cmd:", 5000);
  }
  // Pelmor's output window: the rows above the status row.
  bool shows(std::string_view text) {
    term_->read_all();
    for (int r = 0; r < 20; ++r)
      if (term_->row(r).find(text) != std::string::npos) return true;
    return false;
  }
  bool wait_shows(std::string_view text, double seconds) {
    const double end = mono_s() + seconds;
    while (!shows(text)) {
      if (term_->ended() || mono_s() > end) return false;
      term_->pump(20);
    }
    return true;
  }
  bool send_brag(const std::string& name) {
    term_->send("\x1b" "b");
    if (!term_->wait_for("Please enter the brag filename now", 5000)) return false;
    type(name);
    return true;
  }
  void end() {
    term_->send("\x1b" "x");
    term_->pump(300);
    term_->send("\r");
    for (int i = 0; i < 100 && !term_->ended(); ++i) term_->pump(50);
  }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<bench::Terminal> term_;
  std::string failure_;
};

// The received I frames of `from` in sequence, as the far end takes them:
// when the last byte of `total` came (0 when it never did); their text to
// `taken` when given.
double delivered_at(const std::vector<AirFrame>& heard, const std::string& from, size_t total,
                    std::string* taken = nullptr) {
  int expected = -1, modulo = 8;
  size_t got = 0;
  for (const AirFrame& f : heard) {
    if (f.from != from) continue;
    if (f.kind == FrameKind::SABM || f.kind == FrameKind::SABME) {
      modulo = f.kind == FrameKind::SABME ? 128 : 8;
      expected = 0;
      got = 0;
    }
    if (taken && got >= total) return f.t;
    if (f.kind != FrameKind::I) continue;
    if (expected < 0) expected = f.ns;  // the link was made by the other side
    if (f.ns != expected) continue;
    expected = (expected + 1) % modulo;
    got += f.info.size();
    if (taken) *taken += f.info;
    if (got >= total && !taken) return f.t;
  }
  return 0;
}

bool wait_until(double seconds, const std::function<bool()>& done, bench::Terminal* term = nullptr) {
  const double end = mono_s() + seconds;
  while (!done()) {
    if (mono_s() > end) return false;
    if (term) term->pump(20);
    else poll(nullptr, 0, 20);
  }
  return true;
}

// The bytes of `from`'s I frames in sequence, as the far end takes them,
// and when each frame's bytes came.
struct Piece {
  double t;
  size_t end;  // the stream's length with this frame's bytes
};
std::vector<Piece> stream_of(const std::vector<AirFrame>& heard, const std::string& from, std::string* bytes) {
  std::vector<Piece> pieces;
  int expected = -1, modulo = 8;
  for (const AirFrame& f : heard) {
    if (f.from != from) continue;
    if (f.kind == FrameKind::SABM || f.kind == FrameKind::SABME) {
      modulo = f.kind == FrameKind::SABME ? 128 : 8;
      expected = 0;
      pieces.clear();
      bytes->clear();
    }
    if (f.kind != FrameKind::I) continue;
    if (expected < 0) expected = f.ns;
    if (f.ns != expected) continue;
    expected = (expected + 1) % modulo;
    *bytes += f.info;
    pieces.push_back({f.t, bytes->size()});
  }
  return pieces;
}

// When the stream's byte at offset `at` came (0: never).
double byte_at(const std::vector<Piece>& pieces, size_t at) {
  for (const Piece& p : pieces)
    if (p.end > at) return p.t;
  return 0;
}

// A YAPP packet in a stream: its first byte (the packet's type), where it
// starts and ends.
struct YappPacket {
  unsigned char type, code;
  size_t begin, end;
};
std::vector<YappPacket> yapp_packets(const std::string& s, bool checksum) {
  enum : unsigned char { SOH = 1, STX = 2, NAK = 0x15, CAN = 0x18 };
  std::vector<YappPacket> out;
  for (size_t at = 0; at + 1 < s.size();) {
    const auto type = static_cast<unsigned char>(s[at]), len = static_cast<unsigned char>(s[at + 1]);
    size_t end = at + 2;
    if (type == SOH || type == NAK || type == CAN) end += len;
    else if (type == STX) end += (len == 0 ? 256 : len) + (checksum ? 1 : 0);
    out.push_back({type, len, at, std::min(end, s.size())});
    at = end;
  }
  return out;
}

std::string every_byte(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return s;
}

// The far stack's link as a program's stdin and stdout, for the kit's YAPP
// receiver: link_bench --agw-link PORT CALL. It ends when the link does.
int agw_link(int agw_port, const std::string& call) {
  bench::AgwStation far(agw_port, call);
  if (!far.ok()) return 1;
  size_t passed = 0;
  for (bool input = true;;) {
    pollfd p{0, POLLIN, 0};
    if (input && poll(&p, 1, 20) > 0) {
      char buf[1024];
      ssize_t n = read(0, buf, sizeof buf);
      if (n > 0) far.send(std::string_view(buf, static_cast<size_t>(n)), 256);
      else input = false;
    } else if (!input) {
      // The stack drops what it still holds at a disconnect: the last
      // answer (an AT) goes first.
      const double until = mono_s() + 15;
      for (far.ask_outstanding(); mono_s() < until && far.outstanding() != 0 && !far.ended(); far.ask_outstanding())
        poll(nullptr, 0, 200);
      far.disconnect();
      wait_until(15, [&] { return far.ended(); });
      return 0;
    }
    const std::string got = far.received();
    for (; passed < got.size();) {
      ssize_t n = write(1, got.data() + passed, got.size() - passed);
      if (n <= 0) return 1;
      passed += static_cast<size_t>(n);
    }
    if (far.ended()) return 0;
  }
}

// Pelmor sends a file with ALT-U to the kit's receiver behind the far modem's
// own stack (the one the text rows send to).
Result run_yapp(const Job& job, int index, const std::string& self) {
  Result r;
  r.job = job;
  const bool checksum = job.sender == Sender::YAPP_C;
  const std::string content = every_byte(static_cast<size_t>(job.bytes));
  const double patience = 3 * limit_s(content.size(), job.k, job.paclen) + 60;
  const std::string k = std::to_string(job.k);
  DirewolfPair pair({.pacer = AUDIO_PACER_BINARY,
                     .echo = AGW_ECHO_BINARY,
                     .extra_config = "MAXFRAME " + k + "\nEMAXFRAME " + k + "\nPACLEN " + std::to_string(job.paclen) +
                                     "\n"});
  std::string why;
  if (!pair.start(&why)) {
    r.failure = "the pair did not start: " + why;
    return r;
  }
  bench::AirMonitor heard_by_b(pair.far_kiss_port()), heard_by_a(pair.kiss_port());
  if (!heard_by_b.ok() || !heard_by_a.ok()) {
    r.failure = "no listener on the pair";
    return r;
  }
  Pelmor pelmor(pair.kiss_port(), "yapp" + std::to_string(index));
  if (!pelmor.failure().empty() || !pelmor.setup(job.k, job.paclen)) {
    r.failure = "Pelmor: " + pelmor.failure() + pelmor.term().dump();
    return r;
  }
  const std::filesystem::path rx = pelmor.dir() / "rx";
  std::filesystem::create_directories(rx);
  std::ofstream(pelmor.dir() / "air.bin", std::ios::binary) << content;
  std::vector<std::string> argv = {YAPP_PEER_BINARY, "receive", rx.string(), "--no-resume", "--seconds",
                                   std::to_string(static_cast<int>(patience) + 120)};
  if (!checksum) argv.push_back("--plain");
  for (std::string a : {std::string("--"), self, std::string("--agw-link"), std::to_string(pair.far_agw_port()),
                        std::string(FAR_CALL)})
    argv.push_back(a);
  PipedProgram receiver(argv);
  if (!receiver.started(&why)) {
    r.failure = "the receiver did not start: " + why;
    return r;
  }
  wait_until(2, [&] { return false; }, &pelmor.term());  // its call registered
  pelmor.type("C " + std::string(FAR_CALL));
  if (!pelmor.wait_shows("*** CONNECTED to " + std::string(FAR_CALL), 60)) {
    r.failure = "Pelmor made no link\n" + pelmor.term().dump() + receiver.error();
    return r;
  }
  const double t0 = mono_s();
  pelmor.term().send("\x1b" "u");
  if (!pelmor.term().wait_for("Upload a file with YAPP", 5000)) {
    r.failure = "no upload prompt\n" + pelmor.term().dump();
    return r;
  }
  pelmor.type("air.bin");
  bool ended = wait_until(patience, [&] {
    receiver.poll_output();
    return !receiver.output().empty();
  }, &pelmor.term());
  wait_until(3, [] { return false; }, &pelmor.term());
  const int code = receiver.wait_exit(10000);
  pelmor.type("\x03");
  pelmor.type("D");
  pelmor.wait_shows("*** DISCONNECTED", 60);
  std::string got;
  {
    std::ifstream in(rx / "air.bin", std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    got = all.str();
  }
  if (!ended || code != 0 || got != content) {
    r.failure = "the file did not arrive whole (" + std::to_string(got.size()) + " of " +
                std::to_string(content.size()) + " bytes, receiver: " +
                receiver.output().substr(0, receiver.output().find('\n')) + ")";
    return r;
  }
  const std::vector<AirFrame> all = bench::merge_sides(heard_by_a.frames(), heard_by_b.frames());
  for (const AirFrame& f : all) {
    char row[120];
    std::snprintf(row, sizeof row, "  %8.3f %-6s %-5s N(S)=%-3d N(R)=%-3d %s%s %zu\n", f.t - t0, f.from.c_str(),
                  bench::frame_kind_name(f.kind), f.ns, f.nr, f.command ? "C" : "R", f.poll_final ? " P/F" : "",
                  f.info.size());
    r.timeline += row;
  }
  // The two streams, and the packets in them.
  std::string sent, answered;
  const std::vector<Piece> ours = stream_of(heard_by_b.frames(), NEAR_CALL, &sent);
  const std::vector<Piece> theirs = stream_of(heard_by_a.frames(), FAR_CALL, &answered);
  size_t data_begin = std::string::npos, data_end = 0;
  for (const YappPacket& p : yapp_packets(sent, checksum)) {
    if (p.type == 2 && data_begin == std::string::npos) data_begin = p.begin;
    if (p.type == 3) data_end = p.end;  // EF
  }
  double answer_at = 0, at_at = 0;
  for (const YappPacket& p : yapp_packets(answered, false)) {
    if (p.type == 6 && (p.code == 2 || p.code == 6) && answer_at == 0) answer_at = byte_at(theirs, p.end - 1);
    if (p.type == 6 && p.code == 4) at_at = byte_at(theirs, p.end - 1);
  }
  const double data_done = data_end > 0 ? byte_at(ours, data_end - 1) : 0;
  if (data_begin == std::string::npos || data_end <= data_begin || answer_at <= 0 || at_at <= 0 || data_done <= 0) {
    char what[200];
    std::snprintf(what, sizeof what,
                  "the packets on the air did not read as one YAPP transfer (sent %zu bytes, data %zu to %zu, "
                  "answered %zu bytes, RF/RT at %.1f, AT at %.1f)",
                  sent.size(), data_begin, data_end, answered.size(), answer_at, at_at);
    r.failure = what;
    return r;
  }
  const size_t data_bytes = data_end - data_begin;
  r.limit = limit_s(data_bytes, job.k, job.paclen);
  r.data_needed = static_cast<int>((data_bytes + job.paclen - 1) / job.paclen);
  r.needed = r.data_needed + 3;  // SI, HD and ET each a frame of their own
  r.seconds = at_at - t0;
  r.data_seconds = data_done - answer_at;
  for (const AirFrame& f : frames_of(all, NEAR_CALL, t0, 1e300)) {
    if (f.kind == FrameKind::I) {
      ++r.i_sent;
      if (f.t > answer_at && f.t <= data_done) ++r.data_sent;
    }
    if (f.command && f.poll_final && (f.kind == FrameKind::I || f.kind == FrameKind::RR || f.kind == FrameKind::RNR ||
                                      f.kind == FrameKind::REJ))
      ++r.polls;
  }
  for (const AirFrame& f : frames_of(all, FAR_CALL, t0, 1e300))
    if (f.kind == FrameKind::REJ || f.kind == FrameKind::SREJ) ++r.rejs;
  r.ok = true;
  return r;
}

Result run_job(const Job& job, int index, const std::string& self) {
  if (is_yapp(job.sender)) return run_yapp(job, index, self);
  Result r;
  r.job = job;
  const std::string text = text_of(job.bytes, job.paclen);
  r.needed = static_cast<int>((text.size() + job.paclen - 1) / job.paclen);
  r.limit = limit_s(text.size(), job.k, job.paclen);
  const double patience = 3 * r.limit + 60;
  const std::string k = std::to_string(job.k), paclen = std::to_string(job.paclen);
  DirewolfPair pair({.pacer = AUDIO_PACER_BINARY,
                     .echo = AGW_ECHO_BINARY,
                     .extra_config = "MAXFRAME " + k + "\nEMAXFRAME " + k + "\nPACLEN " + paclen + "\n"});
  std::string why;
  if (!pair.start(&why)) {
    r.failure = "the pair did not start: " + why;
    return r;
  }
  bench::AirMonitor heard_by_b(pair.far_kiss_port()), heard_by_a(pair.kiss_port());
  bench::AgwStation far(pair.far_agw_port(), FAR_CALL);
  if (!heard_by_b.ok() || !heard_by_a.ok() || !far.ok()) {
    r.failure = "no listener or far station on the pair";
    return r;
  }
  std::string sender_call = job.sender == Sender::FAR ? FAR_CALL : NEAR_CALL;
  std::string got;
  double t0 = 0, t1 = 0;
  if (job.sender == Sender::GENSIOT) {
    PipedProgram client({"gensiot", "-r",
                         "ax25(laddr=" + std::string(NEAR_CALL) + ",addr=\"0," + FAR_CALL + "," + NEAR_CALL +
                             "\",extended=2,writewindow=" + k + ",readwindow=" + k + ",writebuf=" + paclen +
                             "),kiss,tcp,127.0.0.1," + std::to_string(pair.kiss_port())});
    if (!client.started(&why) || !client.wait_for_error("Remote Address", 60000)) {
      r.failure = "gensiot made no link: " + why + client.error();
      return r;
    }
    t0 = mono_s();
    client.send(text);
    wait_until(patience, [&] { return far.received().size() >= text.size(); });
    t1 = far.last_received_at();
    wait_until(3, [] { return false; });  // what comes late: retransmissions, duplicates
    got = far.received();
    client.close_input();
    client.wait_exit(30000);
  } else {
    Pelmor pelmor(pair.kiss_port(), std::to_string(index));
    if (!pelmor.failure().empty() || !pelmor.setup(job.k, job.paclen)) {
      r.failure = "Pelmor: " + pelmor.failure() + pelmor.term().dump();
      return r;
    }
    if (job.sender == Sender::PELMOR) {
      std::ofstream(pelmor.dir() / "brag.txt") << [&] {
        std::string lines = text;
        std::replace(lines.begin(), lines.end(), '\r', '\n');
        return lines;
      }();
      pelmor.type("C " + std::string(FAR_CALL));
      if (!pelmor.wait_shows("*** CONNECTED to " + std::string(FAR_CALL), 60)) {
        r.failure = "Pelmor made no link\n" + pelmor.term().dump();
        return r;
      }
      t0 = mono_s();
      if (!pelmor.send_brag("brag.txt")) {
        r.failure = "no brag prompt\n" + pelmor.term().dump();
        return r;
      }
      wait_until(patience, [&] { return far.received().size() >= text.size(); }, &pelmor.term());
      t1 = far.last_received_at();
      wait_until(3, [] { return false; }, &pelmor.term());
      got = far.received();
      pelmor.type("\x03");
      pelmor.type("D");
      pelmor.wait_shows("*** DISCONNECTED", 60);
    } else {
      far.call(NEAR_CALL);
      if (!wait_until(60, [&] { return far.linked(); }, &pelmor.term())) {
        r.failure = "the far stack made no link\n" + pelmor.term().dump();
        return r;
      }
      t0 = mono_s();
      far.send(text, static_cast<size_t>(job.paclen));
      wait_until(patience, [&] { return delivered_at(heard_by_a.frames(), FAR_CALL, text.size()) > 0; },
                 &pelmor.term());
      t1 = delivered_at(heard_by_a.frames(), FAR_CALL, text.size());
      wait_until(3, [] { return false; }, &pelmor.term());
      far.disconnect();
      pelmor.wait_shows("*** DISCONNECTED", 30);
      // What Pelmor's TNC took: each new frame in sequence, once, and a frame
      // sent again after a reset anew, as a receiver hands it on.
      delivered_at(heard_by_a.frames(), FAR_CALL, std::string::npos, &got);
    }
  }
  if (t1 <= 0) {
    r.failure = "the text did not arrive whole (" + std::to_string(got.size()) + " of " + std::to_string(text.size()) +
                " bytes)";
    return r;
  }
  r.seconds = t1 - t0;
  const std::vector<AirFrame> all = bench::merge_sides(heard_by_a.frames(), heard_by_b.frames());
  const std::string receiver_call = job.sender == Sender::FAR ? NEAR_CALL : FAR_CALL;
  for (const AirFrame& f : frames_of(all, sender_call, t0, 1e300)) {
    if (f.kind == FrameKind::I) ++r.i_sent;
    if (f.command && f.poll_final && (f.kind == FrameKind::I || f.kind == FrameKind::RR || f.kind == FrameKind::RNR ||
                                      f.kind == FrameKind::REJ))
      ++r.polls;
  }
  for (const AirFrame& f : frames_of(all, receiver_call, t0, 1e300))
    if (f.kind == FrameKind::REJ || f.kind == FrameKind::SREJ) ++r.rejs;
  count_lines(got, r.needed, &r.duplicates, &r.missing);
  for (const AirFrame& f : all) {
    char row[120];
    std::snprintf(row, sizeof row, "  %8.3f %-6s %-5s N(S)=%-3d N(R)=%-3d %s%s %zu\n", f.t - t0, f.from.c_str(),
                  bench::frame_kind_name(f.kind), f.ns, f.nr, f.command ? "C" : "R", f.poll_final ? " P/F" : "",
                  f.info.size());
    r.timeline += row;
  }
  r.ok = true;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false, timelines = false;
  int workers = 8;
  bool explicit_workers = false;
  std::string only;
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  if (argc == 4 && std::string(argv[1]) == "--agw-link") return agw_link(std::atoi(argv[2]), argv[3]);
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--quick") quick = true;
    else if (arg == "--jobs" && i + 1 < argc) {
      workers = std::max(1, std::atoi(argv[++i]));
      explicit_workers = true;
    }
    else if (arg == "--only" && i + 1 < argc) only = argv[++i];
    else if (arg == "--frames") timelines = true;
    else {
      std::fprintf(stderr, "usage: link_bench [--quick] [--jobs N] [--only pelmor|far|gensiot|yapp] [--frames]\n");
      return 2;
    }
  }
  for (const char* tool : {"direwolf", "gensiot"})
    if (!bench::on_path(tool)) {
      std::printf("link_bench: %s is not installed (scripts/setup installs it); skipped\n", tool);
      return 0;
    }
  std::vector<Job> jobs;
  const bool yapp_only = only == "yapp";
  if (yapp_only && !explicit_workers) workers = 12;
  for (int bytes : quick ? std::vector<int>{5000} : std::vector<int>{20000, 5000})
    for (int k : {1, 4, 7})
      for (int paclen : {128, 256})
        for (Sender s : {Sender::PELMOR, Sender::FAR, Sender::GENSIOT, Sender::YAPP, Sender::YAPP_C}) {
          const char* names[] = {"pelmor", "far", "gensiot", "yapp", "yapp"};
          // The YAPP rows at the full size only (the goal's), each held to
          // Pelmor's text row; alone, k=1 is left out to keep it to minutes.
          if (is_yapp(s) && !quick && bytes != 20000) continue;
          if (yapp_only && (k == 1 || (!quick && bytes != 20000) || (s != Sender::PELMOR && !is_yapp(s)))) continue;
          if (only.empty() || yapp_only || only == names[static_cast<int>(s)]) jobs.push_back({s, bytes, k, paclen});
        }
  std::printf("link_bench: %zu runs on %d pairs at once, 1200 bit/s, TXDELAY 100 ms + TXTAIL 50 ms a key-up (%s)\n",
              jobs.size(), workers, bench::machine().c_str());
  std::fflush(stdout);
  const double started = mono_s();
  std::vector<Result> results(jobs.size());
  std::atomic<size_t> next{0};
  std::mutex print;
  std::vector<std::thread> pool;
  for (int w = 0; w < workers; ++w)
    pool.emplace_back([&] {
      for (size_t i; (i = next++) < jobs.size();) {
        results[i] = run_job(jobs[i], static_cast<int>(i), self);
        std::lock_guard lock(print);
        const Result& r = results[i];
        std::fprintf(stderr, "  done: %-9s %5d B k=%d PACLEN %d: %s\n", sender_name(r.job.sender), r.job.bytes,
                     r.job.k, r.job.paclen, r.ok ? "ok" : r.failure.c_str());
        if (timelines) std::fprintf(stderr, "%s", r.timeline.c_str());
      }
    });
  for (auto& t : pool) t.join();

  auto gensiot_ratio = [&](const Job& j) {
    for (const Result& r : results)
      if (r.ok && r.job.sender == Sender::GENSIOT && r.job.bytes == j.bytes && r.job.k == j.k &&
          r.job.paclen == j.paclen)
        return r.ratio();
    return -1.0;
  };
  std::printf("\n| sender | bytes | k | PACLEN | time s | limit s | I needed/sent | polls | REJ | dup | ratio | goal |\n"
              "|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  int met = 0, runs = 0;
  for (const Result& r : results) {
    if (is_yapp(r.job.sender)) continue;
    ++runs;
    if (!r.ok) {
      std::printf("| %s | %d | %d | %d | failed: %s |\n", sender_name(r.job.sender), r.job.bytes, r.job.k,
                  r.job.paclen, r.failure.substr(0, r.failure.find('\n')).c_str());
      continue;
    }
    // The goals: 0.97 of the limit, nothing twice, no I frame sent twice,
    // and (for Pelmor) no worse than gensiot in the same configuration.
    const double g = gensiot_ratio(r.job);
    const bool goal = r.ratio() >= 0.97 && r.duplicates == 0 && r.missing == 0 && r.i_sent == r.needed &&
                      (r.job.sender != Sender::PELMOR || g < 0 || r.ratio() >= g - 0.01);
    met += goal;
    std::printf("| %s | %d | %d | %d | %.1f | %.1f | %d/%d | %d | %d | %d%s | %.3f | %s |\n", sender_name(r.job.sender),
                r.job.bytes, r.job.k, r.job.paclen, r.seconds, r.limit, r.needed, r.i_sent, r.polls, r.rejs,
                r.duplicates, r.missing ? (" (" + std::to_string(r.missing) + " missing)").c_str() : "", r.ratio(),
                goal ? "met" : "NOT MET");
  }
  auto text_ratio = [&](const Job& j) {
    for (const Result& r : results)
      // A text row whose lines did not all arrive has no ratio to hold to.
      if (r.ok && r.missing == 0 && r.job.sender == Sender::PELMOR && r.job.bytes == j.bytes && r.job.k == j.k &&
          r.job.paclen == j.paclen)
        return r.ratio();
    return -1.0;
  };
  bool any_yapp = false;
  for (const Result& r : results) {
    if (!is_yapp(r.job.sender)) continue;
    if (!any_yapp)
      std::printf("\n| sender | bytes | k | PACLEN | whole s | data s | data limit s | I needed/sent | data I needed/sent "
                  "| polls | REJ | ratio whole | ratio data | text ratio | goal |\n"
                  "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    any_yapp = true;
    ++runs;
    if (!r.ok) {
      std::printf("| %s | %d | %d | %d | failed: %s |\n", sender_name(r.job.sender), r.job.bytes, r.job.k,
                  r.job.paclen, r.failure.substr(0, r.failure.find('\n')).c_str());
      continue;
    }
    // The goal: the data phase as near the limit as Pelmor's text (within
    // 0.02), and no I frame sent twice.
    const double t = text_ratio(r.job);
    const bool goal = t >= 0 && r.data_ratio() >= t - 0.02 && r.i_sent == r.needed;
    met += goal;
    char text[16] = "none";
    if (t >= 0) std::snprintf(text, sizeof text, "%.3f", t);
    std::printf("| %s | %d | %d | %d | %.1f | %.1f | %.1f | %d/%d | %d/%d | %d | %d | %.3f | %.3f | %s | %s |\n",
                sender_name(r.job.sender), r.job.bytes, r.job.k, r.job.paclen, r.seconds, r.data_seconds, r.limit,
                r.needed, r.i_sent, r.data_needed, r.data_sent, r.polls, r.rejs, r.ratio(), r.data_ratio(), text,
                goal ? "met" : "NOT MET");
  }
  std::printf("\n%d of %d runs met the goals; the whole run took %.0f s\n", met, runs, mono_s() - started);
  return 0;
}
