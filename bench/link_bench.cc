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
//   link_bench [--quick] [--jobs N] [--only pelmor|far|gensiot] [--frames]
//     --quick  5 kB only;  --jobs  pairs run at once (default 8);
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

enum class Sender { PELMOR, FAR, GENSIOT };
const char* sender_name(Sender s) {
  switch (s) {
    case Sender::PELMOR: return "Pelmor";
    case Sender::FAR: return "far stack";
    case Sender::GENSIOT: return "gensiot";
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
  double ratio() const { return seconds > 0 ? limit / seconds : 0; }
};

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

double limit_s(const std::string& text, int k, int paclen) {
  int frames = 0;
  double air = 0;
  for (size_t at = 0; at < text.size(); at += static_cast<size_t>(paclen), ++frames)
    air += (static_cast<double>(std::min<size_t>(paclen, text.size() - at)) + 19) * 8 / BIT_RATE;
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

Result run_job(const Job& job, int index) {
  Result r;
  r.job = job;
  const std::string text = text_of(job.bytes, job.paclen);
  r.needed = static_cast<int>((text.size() + job.paclen - 1) / job.paclen);
  r.limit = limit_s(text, job.k, job.paclen);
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
  std::string only;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--quick") quick = true;
    else if (arg == "--jobs" && i + 1 < argc) workers = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--only" && i + 1 < argc) only = argv[++i];
    else if (arg == "--frames") timelines = true;
    else {
      std::fprintf(stderr, "usage: link_bench [--quick] [--jobs N] [--only pelmor|far|gensiot] [--frames]\n");
      return 2;
    }
  }
  for (const char* tool : {"direwolf", "gensiot"})
    if (!bench::on_path(tool)) {
      std::printf("link_bench: %s is not installed (scripts/setup installs it); skipped\n", tool);
      return 0;
    }
  std::vector<Job> jobs;
  for (int bytes : quick ? std::vector<int>{5000} : std::vector<int>{20000, 5000})
    for (int k : {1, 4, 7})
      for (int paclen : {128, 256})
        for (Sender s : {Sender::PELMOR, Sender::FAR, Sender::GENSIOT}) {
          const char* names[] = {"pelmor", "far", "gensiot"};
          if (only.empty() || only == names[static_cast<int>(s)]) jobs.push_back({s, bytes, k, paclen});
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
        results[i] = run_job(jobs[i], static_cast<int>(i));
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
  std::printf("\n%d of %d runs met the goals; the whole run took %.0f s\n", met, runs, mono_s() - started);
  return 0;
}
