// The wire between two soundcard modems: reads 16-bit mono audio from stdin
// (an ALSA `file` plugin's pipe, which gets each transmission in one piece as
// the modem drains its output) and sends it as UDP datagrams to a modem's
// audio input on localhost, at the sample rate in real time. Between
// transmissions it sends silence, as an open receiver hears: without it the
// far receiver's carrier detect would keep the last tone and hold the channel
// busy for ever. The level is brought down to what a receiver likes (direwolf
// sends near full scale and then warns that its own signal is too loud).
// Ends when the pipe closes (the modem went away).
//
//   audio_pacer UDP_PORT [SAMPLE_RATE]       (default 44100)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

namespace {

constexpr int TICK_MS = 10;
// Further behind than this (a stopped or starved process), the clock starts
// again from now rather than sending a burst of catch-up.
constexpr int64_t MAX_LAG_NS = 500'000'000;
constexpr int ATTENUATION_SHIFT = 2;

int64_t now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void sleep_until(int64_t ns) {
  timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

// Everything waiting on the pipe, appended; false once it has closed.
bool drain_input(std::string& pending) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(0, buffer, sizeof buffer);
    if (n > 0) {
      pending.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) return false;
    return errno == EAGAIN || errno == EINTR;
  }
}

// Little-endian signed 16-bit samples, in place.
void attenuate(std::string& samples) {
  for (size_t i = 0; i + 1 < samples.size(); i += 2) {
    auto value = static_cast<int16_t>(uint16_t(uint8_t(samples[i])) | uint16_t(uint8_t(samples[i + 1])) << 8);
    auto scaled = static_cast<uint16_t>(value >> ATTENUATION_SHIFT);
    samples[i] = static_cast<char>(scaled & 0xff);
    samples[i + 1] = static_cast<char>(scaled >> 8);
  }
}

}  // namespace

constexpr const char* HELP = R"(usage: audio_pacer UDP_PORT [SAMPLE_RATE]

The wire between two soundcard modems on one machine, with no sound card:
reads 16-bit little-endian mono audio on stdin and sends it, in real time at
SAMPLE_RATE (default 44100), as UDP datagrams of 10 ms to localhost:UDP_PORT,
where the other modem listens (direwolf's "ADEVICE udp:UDP_PORT ..."). Between
transmissions it sends silence, as an open receiver hears; the level is
brought down to what a receiver likes. Ends when stdin closes.

It is meant to stand at the end of an ALSA file plugin, in the .asoundrc of
the sending modem's HOME (the tests' direwolf pair writes one such file per
modem; direwolf's own ADEVICE then names the plugin for its output):
  pcm.air {
    type file
    slave.pcm "null"
    file "|exec audio_pacer 7355 44100"
    format "raw"
  }
  # direwolf.conf:  ADEVICE udp:7354 air    ARATE 44100
)";

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fputs(HELP, stdout);
    return 0;
  }
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: audio_pacer UDP_PORT [SAMPLE_RATE] (try --help)\n");
    return 2;
  }
  int port = std::atoi(argv[1]);
  int rate = argc > 2 ? std::atoi(argv[2]) : 44100;
  if (port <= 0 || port > 65535 || rate < 1000 || rate > 192000) {
    std::fprintf(stderr, "audio_pacer: bad port or rate\n");
    return 2;
  }
  // The modem runs us through popen; when it is killed we must not linger.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  signal(SIGPIPE, SIG_IGN);
  fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);

  int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (sock < 0 || connect(sock, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    std::fprintf(stderr, "audio_pacer: udp socket: %s\n", std::strerror(errno));
    return 1;
  }

  // One datagram per tick; direwolf takes datagrams of up to 2000 bytes.
  const size_t chunk_bytes = static_cast<size_t>(rate) * TICK_MS / 1000 * 2;
  const std::string silence(chunk_bytes, '\0');
  std::string pending;
  size_t offset = 0;  // bytes of pending already sent
  bool open = true;
  int64_t next = now_ns();
  for (;;) {
    open = open && drain_input(pending);
    if (!open && pending.size() - offset < 2) break;
    int64_t now = now_ns();
    if (now - next > MAX_LAG_NS) next = now;
    while (next <= now) {
      std::string datagram;
      // Whole samples only; an odd byte waits for its partner.
      size_t take = std::min(chunk_bytes, (pending.size() - offset) & ~size_t(1));
      if (take > 0) {
        datagram = pending.substr(offset, take);
        offset += take;
        attenuate(datagram);
        datagram.resize(chunk_bytes, '\0');
        if (offset == pending.size()) {
          pending.clear();
          offset = 0;
        }
      }
      const std::string& out = datagram.empty() ? silence : datagram;
      // A receiver not yet listening refuses it (ECONNREFUSED): the air stays empty.
      send(sock, out.data(), out.size(), 0);
      next += int64_t(TICK_MS) * 1'000'000;
    }
    // Wake for the next tick, or sooner when the modem hands over audio.
    pollfd p{0, POLLIN, 0};
    int wait_ms = static_cast<int>((next - now_ns()) / 1'000'000);
    if (open && wait_ms > 0) poll(&p, 1, wait_ms);
    else sleep_until(next);
  }
  close(sock);
  return 0;
}
