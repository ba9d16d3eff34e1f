/*
 * Feeds programs a serial line at a fixed pace and measures their CPU time and how many bytes they
 * write to the terminal. run_paced takes each pace in turn, and within a round runs the programs
 * one after another on the same text; paced_round settles the terminal, lets feed do the measured
 * span, then sends an end mark and waits to see it. Results gather in each program's rounds,
 * indexed by pace, which report_paced turns into a table and into ratios between the first two
 * programs. A program that fails keeps its reason and sits out the remaining rounds.
 */
#include "bench/paced.h"

#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "bench/figures.h"

namespace bench {

namespace {

constexpr double END_TIMEOUT_S = 10;

// Splits seconds for ppoll, whose nanoseconds are needed here: a byte at 115200 bit/s is due about
// every 87 us, below poll's millisecond. A negative span, from a write already late, becomes 0 so
// that ppoll returns at once.
timespec span_of(double s) {
  if (s < 0) s = 0;
  timespec t;
  t.tv_sec = static_cast<time_t>(s);
  t.tv_nsec = static_cast<long>((s - static_cast<double>(t.tv_sec)) * 1e9);
  return t;
}

// Writes all of s into the line, reading the terminal while the pty is full.
bool write_all(SerialLine& line, Terminal& term, std::string_view s) {
  for (double end = mono_s() + END_TIMEOUT_S; !s.empty();) {
    ssize_t n = write(line.fd(), s.data(), s.size());
    if (n > 0) s.remove_prefix(n);
    else term.pump(1);
    if (mono_s() > end || term.ended()) return false;
  }
  return true;
}

// The span of one round: writes due are made at their time, the terminal and
// the line are read in between. Late writes are made at once, one by one, so
// that the rate holds over the span even when the bench was held.
PacedRound feed(PacedProgram& p, const Pacing& pace, double seconds, const std::string& text, size_t* offset) {
  Terminal& term = *p.term;
  PacedRound r;
  const uint64_t bytes_before = term.bytes();
  const double cpu_before = cpu_seconds(term.pid());
  const double start = mono_s();
  const double end = start + seconds;
  double next = start;
  size_t owed = 0;  // bytes due and not yet written
  for (double now = start; now < end; now = mono_s()) {
    // The schedule moves on by whole intervals from the start, not from now, so delays do not add
    // up. If the bench is held for 50 ms at 115 B every 10 ms, five bursts fall due and 575 bytes
    // are owed.
    for (; next <= now && next < end; next += pace.interval_s) owed += pace.burst;
    // A write per burst, so that a byte-at-a-time pace stays so even when late.
    while (owed > 0) {
      // The text is a ring, so it must not be empty. With 1000 bytes of text, offset 950 and 115
      // owed, this writes 50, wraps to 0 and then writes the other 65.
      size_t n = std::min({pace.burst, owed, text.size() - *offset});
      ssize_t wrote = write(p.line->fd(), text.data() + *offset, n);
      // What was not taken stays owed and is tried again on the next pass. Bytes still owed when
      // the span ends are never sent, so a program that cannot keep up shows a lower received
      // rate.
      if (wrote <= 0) break;  // the pty is full: the program is behind
      owed -= wrote;
      r.received += wrote;
      *offset = (*offset + wrote) % text.size();
    }
    pollfd fds[2] = {{term.fd(), POLLIN, 0}, {p.line->fd(), POLLIN, 0}};
    timespec wait = span_of(std::min(next, end) - mono_s());
    ppoll(fds, 2, &wait, nullptr);
    if (fds[0].revents & (POLLIN | POLLHUP)) term.read_all();
    if (fds[1].revents & POLLIN) p.line->drain();
    if (term.ended()) {
      p.failure = "the program ended";
      return r;
    }
  }
  r.seconds = mono_s() - start;
  r.cpu_s = cpu_seconds(term.pid()) - cpu_before;
  r.to_terminal = term.bytes() - bytes_before;
  return r;
}

void paced_round(PacedProgram& p, size_t pace_index, const Pacing& pace, double seconds, const std::string& text,
                 size_t* offset, int serial) {
  Terminal& term = *p.term;
  term.pump(300);  // the last round's frames and the quiet after them fall outside
  p.line->drain();
  // The figures are complete when feed returns, so the end mark and the wait for it below are not
  // measured.
  PacedRound r = feed(p, pace, seconds, text, offset);
  if (!p.failure.empty()) return;
  char end_line[64];
  // The serial number differs for every program and round, so a mark left on the screen by an
  // earlier round cannot be taken for this one.
  snprintf(end_line, sizeof end_line, "=== END OF PACED ROUND %03d ===", serial);
  if (!write_all(*p.line, term, std::string("\r\n") + end_line + "\r\n") || !term.wait_for(end_line, static_cast<int>(END_TIMEOUT_S * 1000))) {
    p.failure = std::string("the end of a paced round never showed: ") + end_line + "\n" + term.dump();
    return;
  }
  p.rounds[pace_index].push_back(r);
}

double per_second(const PacedRound& r, double value) { return r.seconds > 0 ? value / r.seconds : 0; }

}  // namespace

// Ten bits a byte on the line, counting start and stop bits: 115200 bit/s is 11520 B/s, which 115
// B every 10 ms matches closely at 11500.
std::vector<Pacing> line_paces() {
  return {
      {"115200 bit/s, a byte at a time", 1, 10.0 / 115200},
      {"115200 bit/s, 115 B every 10 ms", 115, 0.010},
      {"1200 bit/s, a byte every 8.3 ms", 1, 10.0 / 1200},
  };
}

void run_paced(std::vector<PacedProgram>& programs, const std::vector<Pacing>& paces, int rounds, double seconds,
               const std::string& text) {
  // The default slack of 50 us would stretch every wait of a byte-at-a-time pace by half.
  prctl(PR_SET_TIMERSLACK, 1000UL);
  for (PacedProgram& p : programs) p.rounds.assign(paces.size(), {});
  int serial = 0;
  size_t next_start = 0;
  for (size_t i = 0; i < paces.size(); ++i) {
    for (int r = 0; r < rounds; ++r) {
      printf("paced %s, round %d:", paces[i].name.c_str(), r + 1);
      // Every program of a round gets the same text.
      const size_t round_start = next_start;
      for (PacedProgram& p : programs) {
        if (!p.failure.empty()) continue;
        size_t offset = round_start;
        paced_round(p, i, paces[i], seconds, text, &offset, ++serial);
        // The next round goes on where the last program to run stopped, so successive rounds see
        // different stretches of the text.
        next_start = offset;
        if (p.failure.empty())
          printf("%s %s %.2f %% CPU, %.0f B/s to the terminal", &p == &programs.front() ? "" : ";", p.name.c_str(),
                 100 * p.rounds[i].back().cpu_s / p.rounds[i].back().seconds,
                 per_second(p.rounds[i].back(), static_cast<double>(p.rounds[i].back().to_terminal)));
        else
          printf(" %s FAILED", p.name.c_str());
        fflush(stdout);
      }
      printf("\n");
    }
  }
}

std::vector<PacedVerdict> report_paced(const std::vector<PacedProgram>& programs, const std::vector<Pacing>& paces,
                                       double seconds) {
  // CPU time is counted in whole ticks, which limits what a round can show: with ticks of 10 ms, a
  // round of 10 s resolves 0.10 %.
  const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  printf("\nPaced rounds of %.0f s, programs in turn; medians (lowest-highest) of the rounds. CPU: utime + stime of\n"
         "/proc/<pid>/stat, all threads, in ticks of %.0f ms (resolution %.2f %% a round).\n",
         seconds, tick * 1000, 100 * tick / seconds);
  printf("%-33s %-8s %12s %-22s %-24s %s\n", "pace", "program", "received B/s", "CPU %", "to the terminal B/s",
         "terminal / received");
  for (size_t i = 0; i < paces.size(); ++i) {
    for (const PacedProgram& p : programs) {
      if (!p.failure.empty()) {
        printf("%-33s %-8s FAILED: %s\n", paces[i].name.c_str(), p.name.c_str(), p.failure.c_str());
        continue;
      }
      std::vector<double> received, cpu, out, per_byte;
      for (const PacedRound& r : p.rounds[i]) {
        received.push_back(per_second(r, static_cast<double>(r.received)));
        cpu.push_back(per_second(r, r.cpu_s));
        out.push_back(per_second(r, static_cast<double>(r.to_terminal)));
        per_byte.push_back(ratio_of(static_cast<double>(r.to_terminal), static_cast<double>(r.received)));
      }
      printf("%-33s %-8s %12.0f %-22s %-24s %s\n", paces[i].name.c_str(), p.name.c_str(), median(received),
             spread(cpu, "%.2f", 100).c_str(), spread(out, "%.0f").c_str(), spread(per_byte, "%.2f").c_str());
    }
  }
  std::vector<PacedVerdict> verdicts;
  // Verdicts compare the first program with the second, so the caller's order decides which is the
  // numerator. If either failed, the list comes back empty.
  if (programs.size() < 2 || !programs[0].failure.empty() || !programs[1].failure.empty()) return verdicts;
  const PacedProgram& a = programs[0];
  const PacedProgram& b = programs[1];
  for (size_t i = 0; i < paces.size(); ++i) {
    std::vector<double> cpu, per_byte;
    for (size_t r = 0; r < std::min(a.rounds[i].size(), b.rounds[i].size()); ++r) {
      // Dividing within a round before taking the median means a load that slowed both programs in
      // one round largely cancels out. Two rounds too short to register a tick give 1.
      cpu.push_back(ratio_of(per_second(a.rounds[i][r], a.rounds[i][r].cpu_s), per_second(b.rounds[i][r], b.rounds[i][r].cpu_s)));
      // This one is not a comparison: it is the first program's own terminal bytes per byte
      // received.
      per_byte.push_back(ratio_of(static_cast<double>(a.rounds[i][r].to_terminal), static_cast<double>(a.rounds[i][r].received)));
    }
    if (cpu.empty()) continue;
    printf("%s / %s CPU, %s, round by round: %s x\n", a.name.c_str(), b.name.c_str(), paces[i].name.c_str(),
           spread(cpu, "%.2f").c_str());
    verdicts.push_back({paces[i].name, median(cpu), median(per_byte)});
  }
  return verdicts;
}

}  // namespace bench
