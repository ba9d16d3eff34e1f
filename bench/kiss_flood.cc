/*
 * Times one flood of UI frames three ways: as ready monitor lines through a pty, as KISS frames
 * that Pelmor decodes itself, and as KISS frames through kissnetd with no Pelmor behind it. The
 * frames are built and encoded once, before any clock starts, so the runs carry the same content.
 * The first two runs start a fresh Pelmor in a scratch directory and stop the clock when the last
 * frame's text is on the screen; the third stops when that text comes out of the other slave. A
 * failing run records its reason and returns at once, leaving ok false.
 */
#include "bench/kiss_flood.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <vector>

#include "bench/rig.h"
#include "tests/kiss_net.h"
#include "tests/pty_kit.h"
#include "tnc/ax25_frame.h"
#include "tnc/kiss.h"
#include "tnc/monitor_line.h"

namespace bench {
namespace {

constexpr int SETUP_MS = 10000;
constexpr int FLOOD_MS = 120000;
constexpr std::string_view LAST = "end of the KISS flood";

tnc::Ax25Address address(const char* text) {
  tnc::Ax25Address a;
  std::string reason;
  tnc::ax25_parse_address(text, &a, &reason);
  return a;
}

std::vector<tnc::Ax25Frame> flood_frames(size_t count) {
  std::vector<tnc::Ax25Frame> frames;
  frames.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    tnc::Ax25Frame f;
    f.destination = address("CQ");
    f.destination.flag = true;
    f.source = address(i % 3 == 0 ? "PA3ABC" : i % 3 == 1 ? "N0SRC-7" : "DL1XYZ-15");
    f.digipeaters.push_back(address("WIDE1-1"));
    // Adding 100000 and dropping the first digit pads the number to five places, so i = 42 gives
    // "00042" and the lines keep one length up to 100000 frames. The last frame carries LAST
    // alone, the text the runs wait for.
    f.info = i + 1 == count ? std::string(LAST)
                            : "frame " + std::to_string(100000 + i).substr(1) +
                                  " of a flood: the quick brown fox jumps over the lazy dog 0123456789";
    frames.push_back(f);
  }
  return frames;
}

// All of bytes into fd, reading the terminal whenever fd is full so that the
// program on it never waits for its screen; false on an error or the deadline.
bool write_all(int fd, std::string_view bytes, Terminal& term, double deadline) {
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + at, std::min<size_t>(bytes.size() - at, 4096));
    if (n > 0) {
      at += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    // The deadline is checked only when a write took nothing, so a flood that keeps moving is not
    // cut off.
    if (mono_s() > deadline) return false;
    pollfd fds[2] = {{fd, POLLOUT, 0}, {term.fd(), POLLIN, 0}};
    poll(fds, 2, 20);
    term.read_all();
  }
  return true;
}

// A directory named after the process id, so that two benches at once do not share a
// configuration. The destructor passes an error_code because a failed removal must not throw
// there.
struct Scratch {
  std::filesystem::path dir;
  explicit Scratch(const char* name)
      : dir(std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "ignore.ver");
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

// Pelmor in dir with cfg, past its title screen; empty, or why not.
std::string start_pelmor(const std::string& pelmor, const Scratch& scratch, const std::string& cfg,
                         std::unique_ptr<Terminal>* term) {
  // The cfg text must end in a newline, as the common settings follow it directly. The temporary
  // stream is closed at the end of this statement, so the file is complete before Pelmor starts.
  std::ofstream(scratch.dir / "pelmor.cfg") << cfg << "SOUND OFF\nMORSESPEED 0\n";
  *term = std::make_unique<Terminal>(std::vector<std::string>{pelmor}, scratch.dir.string());
  if (!(*term)->wait_for("Press any key to begin.....", SETUP_MS)) return "no title screen\n" + (*term)->dump();
  (*term)->send(" ");
  if (!(*term)->wait_for("Pelmor Version", SETUP_MS)) return "no status row\n" + (*term)->dump();
  return "";
}

}  // namespace

KissFloodResult kiss_flood_bench(const std::string& pelmor, size_t count) {
  KissFloodResult r;
  // At least two frames, so that an ordinary one always comes before the closing one.
  const std::vector<tnc::Ax25Frame> frames = flood_frames(std::max<size_t>(count, 2));
  r.frames = frames.size();
  std::string lines, kiss;
  for (const tnc::Ax25Frame& f : frames) {
    lines += tnc::monitor_line(f);
    kiss += tnc::kiss_data_frame(0, tnc::ax25_encode(f));
  }
  r.shown_bytes = lines.size();

  {  // Command mode: a TNC that sends the monitor lines itself.
    SerialLine line;
    // Declared before term on purpose: destruction runs in reverse, so the terminal goes before
    // the directory its program runs in.
    Scratch scratch("pelmor-kiss-flood-command");
    std::unique_ptr<Terminal> term;
    if (std::string why = start_pelmor(pelmor, scratch, "COM1DEVICE " + line.device() + "\nFLOW NONE\n", &term);
        !why.empty()) {
      r.failure = "command mode: " + why;
      return r;
    }
    term->pump(300);
    const double start = mono_s();
    // The write and the wait for the last line have FLOOD_MS each, so a slow run may take twice
    // that before it fails.
    if (!write_all(line.fd(), lines, *term, start + FLOOD_MS / 1000.0) || !term->wait_for(LAST, FLOOD_MS)) {
      r.failure = "command mode: the last line did not show\n" + term->dump();
      return r;
    }
    r.command_s = mono_s() - start;
  }

  {  // KISS mode: our own TNC decodes the frames and shows them.
    KissNet net;
    if (!net.ready()) {
      r.failure = "kissnetd did not start: " + net.log();
      return r;
    }
    Scratch scratch("pelmor-kiss-flood-kiss");
    std::unique_ptr<Terminal> term;
    if (std::string why = start_pelmor(pelmor, scratch,
                                       "COM1DEVICE " + net.slave(1) + "\nFLOW NONE\nTNC KISS\nMYCALL N0AAA\n", &term);
        !why.empty()) {
      r.failure = "KISS mode: " + why;
      return r;
    }
    // The prompt after this command shows that Pelmor has taken it; frames sent earlier could
    // arrive with monitoring still off.
    term->send("MONITOR ON\r");
    if (!term->wait_for("cmd:", SETUP_MS)) {
      r.failure = "KISS mode: no cmd: prompt\n" + term->dump();
      return r;
    }
    term->pump(300);
    const double start = mono_s();
    if (!write_all(net.held_fd(0), kiss, *term, start + FLOOD_MS / 1000.0) || !term->wait_for(LAST, FLOOD_MS)) {
      r.failure = "KISS mode: the last frame did not show (lost in kissnetd?)\n" + term->dump();
      return r;
    }
    r.kiss_s = mono_s() - start;
  }
  {  // kissnetd alone, the bench reading the other slave: the ceiling of the KISS run.
    KissNet net;
    if (!net.ready()) {
      r.failure = "kissnetd did not start: " + net.log();
      return r;
    }
    const double start = mono_s(), deadline = start + FLOOD_MS / 1000.0;
    std::string got;
    size_t sent = 0;
    char buf[65536];
    while (got.size() < LAST.size() || got.compare(got.size() - LAST.size() - 1, LAST.size(), LAST) != 0) {
      if (mono_s() > deadline) {
        r.failure = "kissnetd alone: the last frame did not come";
        return r;
      }
      // Once everything is sent, no event is asked of the sending side: it would be writable at
      // nearly every call, and poll would return at once and spin.
      pollfd fds[2] = {{net.held_fd(1), POLLIN, 0}, {net.held_fd(0), static_cast<short>(sent < kiss.size() ? POLLOUT : 0), 0}};
      poll(fds, 2, 20);
      if (sent < kiss.size()) {
        const ssize_t n = write(net.held_fd(0), kiss.data() + sent, std::min<size_t>(kiss.size() - sent, 4096));
        if (n > 0) sent += static_cast<size_t>(n);
      }
      for (ssize_t n; (n = read(net.held_fd(1), buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
      // The cut leaves 4096 bytes, far more than the 21 of LAST, so a closing text that has come
      // in part survives it.
      if (got.size() > (1u << 20)) got.erase(0, got.size() - 4096);  // only its end matters
    }
    r.net_s = mono_s() - start;
  }
  r.ok = true;
  return r;
}

}  // namespace bench
