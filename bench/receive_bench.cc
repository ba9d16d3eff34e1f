// Pelmor beside picocom and tio on one rig, rounds taken in turn so that the
// machine's drift falls on all alike:
//  - receive: the same 2 MB of mixed TNC text pushed through a pty pair (the
//    serial line) into each program, timed until the round's end marker is on
//    its 80 x 25 libvterm screen; every numbered row of that screen must be
//    consecutive and end with the stream's last line. The rig's own ceiling
//    runs alongside: cat through the same pty pair into the same terminal,
//    and with its output thrown away. A second Pelmor has its session log
//    open; after every round the log must hold the streams byte for byte.
//    pelmor+ser2net takes the same stream through ser2net's raw TCP accepter
//    (socket://) serving the pty.
//  - latency: single lines after a quiet spell, until each is on the screen;
//    three runs, each judged alone.
//  - paste: 100 kB of lines typed into the terminal, until the last is on the wire.
//  - paced: a real line's rate, Pelmor's and picocom's CPU and terminal bytes.
//  - idle: Pelmor's CPU and system calls without traffic, the log closed and open.
// read-null, the one-hop ceiling, is this binary reading the line and no more;
// read-thread-null is the same through Pelmor's serial driver, whose thread
// reads for the sink as it does for the main loop.
//
//   build/receive_bench [--bytes N] [--rounds N] [--only PROGRAMS,PARTS] [--pelmor BINARY]
//                       [--latency-samples N] [--latency-runs N] [--paste-bytes N] [--idle-seconds S]
//                       [--paced-rounds N] [--paced-seconds S] [--adif-records N]
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/adif_bench.h"
#include "bench/figures.h"
#include "bench/kiss_flood.h"
#include "bench/one_hop.h"
#include "bench/paced.h"
#include "bench/rig.h"
#include "tools/tncsim/flood.h"

using namespace bench;

namespace {

constexpr int SETUP_TIMEOUT_MS = 10000;
constexpr double RUN_TIMEOUT_S = 120;
// The scrollback Pelmor runs with: the largest there is, for the peak memory.
constexpr int BENCH_CAPBUFF = 32767;

double mb(double bytes) { return bytes / (1024.0 * 1024.0); }

std::string marker(int round) {
  char m[64];
  snprintf(m, sizeof m, "=== END OF BENCHMARK STREAM %03d ===", round + 1);
  return m;
}

std::string flood_text(uint64_t bytes) {
  tncsim::Flood flood(bytes);
  std::string s;
  s.reserve(bytes + 64);
  for (std::string part; !(part = flood.next(65536)).empty();) s += part;
  return s;
}

// The flood, then the round's marker on a line of its own.
std::string make_stream(uint64_t bytes, int round) { return flood_text(bytes) + "\r\n" + marker(round) + "\r\n"; }

// A row that begins a flood line: six digits and a blank.
std::optional<long> row_number(std::string_view row) {
  if (row.size() < 7 || row[6] != ' ') return std::nullopt;
  long n = 0;
  for (int i = 0; i < 6; ++i) {
    if (row[i] < '0' || row[i] > '9') return std::nullopt;
    n = n * 10 + (row[i] - '0');
  }
  return n;
}

// The number of the stream's last flood line.
long last_line_number(std::string_view stream) {
  for (size_t end = stream.size(); end > 0;) {
    size_t start = stream.rfind("\r\n", end - 1);
    start = start == std::string_view::npos ? 0 : start + 2;
    if (auto n = row_number(stream.substr(start, 8))) return *n;
    if (start < 2) break;
    end = start - 2;
  }
  return -1;
}

// Every numbered row of the screen follows the one before, and the last is the
// stream's last line: nothing was dropped or reordered near the end.
std::string check_screen(const Terminal& term, long last) {
  std::vector<long> numbers;
  for (int r = 0; r < 25; ++r)
    if (auto n = row_number(term.row(r))) numbers.push_back(*n);
  if (numbers.size() < 3) return "fewer than 3 numbered rows on the screen\n" + term.dump();
  for (size_t i = 1; i < numbers.size(); ++i)
    if (numbers[i] != (numbers[i - 1] + 1) % 1000000)
      return "row " + std::to_string(numbers[i]) + " follows " + std::to_string(numbers[i - 1]) + "\n" + term.dump();
  if (numbers.back() != last)
    return "the last numbered row is " + std::to_string(numbers.back()) + ", not " + std::to_string(last) + "\n" +
           term.dump();
  return "";
}

enum class Kind { PELMOR, PEER, CAT, CAT_DISCARDED };

// The session log's header before the TNC's first text, and its closing stamp.
constexpr std::string_view LOG_HEADER = "\r\n*******  And thus did speak YOUR TNC  ********\r\n";
constexpr std::string_view LOG_CLOSED = "\r\nPelmor:  log closed on ";

struct Contender {
  std::string name;
  Kind kind;
  std::unique_ptr<SerialLine> line;
  std::unique_ptr<Terminal> term;
  std::filesystem::path dir;  // Pelmor's working directory
  std::filesystem::path log;  // the session log, when it is open
  std::string log_want;       // what it must hold of the rounds so far
  std::string failure;        // empty while all goes well
  std::vector<double> seconds;  // one per receive round
  uint64_t terminal_bytes = 0;
  double cpu_s = 0;  // over the receive rounds
  std::vector<double> latency_ms;
  std::vector<double> paste_s;
  pid_t ser2net = -1;  // serving the line over TCP, for pelmor+ser2net

  bool ok() const { return failure.empty(); }
  bool shows_stream() const { return kind != Kind::CAT_DISCARDED; }
  ~Contender() {
    term.reset();
    if (ser2net > 0) {
      kill(ser2net, SIGTERM);
      waitpid(ser2net, nullptr, 0);
    }
    if (!dir.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  }
};

// Before the stream: the program holds the line and draws nothing more.
bool settle(Contender& c) {
  double end = mono_s() + SETUP_TIMEOUT_MS / 1000.0;
  while (!c.line->peer_open()) {
    c.term->pump(10);
    if (c.term->ended() || mono_s() > end) {
      c.failure = "never opened the serial line\n" + c.term->dump();
      return false;
    }
  }
  c.term->pump(300);
  c.line->drain();
  return true;
}

// What the session log must hold of a stream: every byte but the BELs and the
// line feeds, each carriage return as CR LF.
std::string logged_text(const std::string& stream) {
  std::string out;
  out.reserve(stream.size() + stream.size() / 32);
  for (char c : stream) {
    if (c == '\n' || c == '\a') continue;
    out += c;
    if (c == '\r') out += '\n';
  }
  return out;
}

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ALT-L, a name, Enter; true once the notice has come and gone.
bool open_session_log(Contender& c) {
  Terminal& term = *c.term;
  term.send("\x1bl");
  if (!term.wait_for("Please enter the log filename", 3000)) {
    c.failure = "no ALT-L prompt (a build without the session log?)\n" + term.dump();
    return false;
  }
  term.send("bench.log\r");
  if (!term.wait_for("Now logging to:", 3000)) {
    c.failure = "the session log did not open\n" + term.dump();
    return false;
  }
  for (double end = mono_s() + 5; term.shows("Now logging to:");) {
    term.pump(50);
    if (mono_s() > end) {
      c.failure = "the log notice stayed\n" + term.dump();
      return false;
    }
  }
  c.log = c.dir / "bench.log";
  return true;
}

// The log's text after its header: all the rounds so far once it is on disk
// (within a second or two of the flow stopping), nothing missing, nothing more.
std::string check_log_so_far(Contender& c) {
  std::string body;
  for (double end = mono_s() + 5;;) {
    std::string log = read_file(c.log);
    size_t at = log.find(LOG_HEADER);
    body = at == std::string::npos ? "" : log.substr(at + LOG_HEADER.size());
    if (body.size() >= c.log_want.size() || mono_s() > end) break;
    c.term->pump(50);
  }
  if (body == c.log_want) return "";
  size_t at = std::mismatch(body.begin(), body.end(), c.log_want.begin(), c.log_want.end()).first - body.begin();
  return "the session log differs from the stream at byte " + std::to_string(at) + " of " +
         std::to_string(c.log_want.size()) + " (it holds " + std::to_string(body.size()) + ")";
}

// ALT-L again: the closed file holds the rounds and then its closing stamp.
void close_session_log(Contender& c) {
  c.term->send("\x1bl");
  if (!c.term->wait_for("logging is OFF", 5000)) {
    c.failure = "the session log did not close\n" + c.term->dump();
    return;
  }
  std::string log = read_file(c.log);
  size_t at = log.find(LOG_HEADER);
  size_t closed = log.rfind(LOG_CLOSED);
  if (at == std::string::npos || closed == std::string::npos || closed < at + LOG_HEADER.size()) {
    c.failure = "the closed session log lacks its TNC header or closing stamp";
    return;
  }
  if (log.compare(at + LOG_HEADER.size(), closed - at - LOG_HEADER.size(), c.log_want) != 0)
    c.failure = "the closed session log differs from the streams";
}

// Someone listens on port: it cannot be bound (a probe connection would make ser2net open the line).
bool port_taken(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool taken = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno == EADDRINUSE;
  close(fd);
  return taken;
}

// ser2net serving the contender's line raw on a free loopback port; the URL, empty when it did not start.
std::string serve_over_tcp(Contender& c) {
  int port = free_tcp_port();
  std::ofstream(c.dir / "ser2net.yaml") << "%YAML 1.1\n---\nconnection: &bench\n  accepter: tcp,127.0.0.1," << port
                                        << "\n  connector: serialdev," << c.line->device() << ",9600n81,local\n";
  std::string config = (c.dir / "ser2net.yaml").string();
  c.ser2net = fork();
  if (c.ser2net == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execlp("ser2net", "ser2net", "-n", "-c", config.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  for (double end = mono_s() + 5; mono_s() < end; usleep(20000))
    if (port_taken(port)) return "socket://127.0.0.1:" + std::to_string(port);
  c.failure = "ser2net did not start";
  return "";
}

// utf8: CHARSET UTF8, the received bytes read as UTF-8 (the flood is ASCII,
// as most received text is).
std::unique_ptr<Contender> start_pelmor(const std::string& binary, bool logging, bool network = false,
                                        bool utf8 = false) {
  auto c = std::make_unique<Contender>();
  c->name = logging ? "pelmor+log" : network ? "pelmor+ser2net" : utf8 ? "pelmor-utf8" : "pelmor";
  c->kind = Kind::PELMOR;
  c->line = std::make_unique<SerialLine>();
  c->dir = std::filesystem::temp_directory_path() /
           ("pelmor-bench-" + std::to_string(getpid()) + (logging ? "-log" : network ? "-net" : utf8 ? "-utf8" : ""));
  std::filesystem::create_directories(c->dir);
  std::string device = c->line->device();
  if (network && (device = serve_over_tcp(*c)).empty()) return c;
  std::ofstream(c->dir / "pelmor.cfg") << "COM1DEVICE " << device << "\nFLOW " << (network ? "NONE" : "RTSCTS")
                                        << "\nSOUND OFF\nMORSESPEED 0\nCAPBUFF " << BENCH_CAPBUFF << "\n"
                                        << (utf8 ? "CHARSET UTF8\n" : "");
  std::ofstream(c->dir / "ignore.ver");
  c->term = std::make_unique<Terminal>(std::vector<std::string>{binary}, c->dir.string());
  if (!c->term->wait_for("Press any key to begin.....", SETUP_TIMEOUT_MS)) {
    c->failure = "no title screen\n" + c->term->dump();
    return c;
  }
  c->term->send(" ");
  if (!c->term->wait_for("Pelmor Version", 3000)) {
    c->failure = "no status row\n" + c->term->dump();
    return c;
  }
  if (settle(*c) && logging) open_session_log(*c);
  return c;
}

std::unique_ptr<Contender> start_other(const std::string& name, Kind kind, std::vector<std::string> argv) {
  auto c = std::make_unique<Contender>();
  c->name = name;
  c->kind = kind;
  c->line = std::make_unique<SerialLine>();
  for (std::string& a : argv)
    if (a == "DEVICE") a = c->line->device();
  c->term = std::make_unique<Terminal>(argv, "");
  settle(*c);
  return c;
}

std::string sink_done(int round) { return "SINK DONE " + std::to_string(round + 1) + "."; }

// Writes the stream into the serial line as fast as the program takes it and
// reads its terminal meanwhile; done when the round's end is on the screen.
void receive_round(Contender& c, const std::string& stream, int round) {
  Terminal& term = *c.term;
  const std::string done = c.shows_stream() ? marker(round) : sink_done(round);
  const uint64_t bytes_before = term.bytes();
  const double cpu_before = c.kind == Kind::PELMOR ? cpu_seconds(term.pid()) : 0;
  size_t sent = 0;
  const double start = mono_s();
  for (;;) {
    pollfd fds[2] = {{c.line->fd(), static_cast<short>(POLLIN | (sent < stream.size() ? POLLOUT : 0)), 0},
                     {term.fd(), POLLIN, 0}};
    poll(fds, 2, 50);
    if (fds[0].revents & POLLIN) c.line->drain();
    if (sent < stream.size() && (fds[0].revents & POLLOUT)) {
      ssize_t n = write(c.line->fd(), stream.data() + sent, stream.size() - sent);
      if (n > 0) sent += n;
    }
    if ((fds[1].revents & (POLLIN | POLLHUP)) && term.read_all() && sent == stream.size() && term.shows(done))
      break;
    if (term.ended()) {
      c.failure = "the program ended";
      return;
    }
    if (mono_s() - start > RUN_TIMEOUT_S) {
      c.failure = "timed out with " + std::to_string(stream.size() - sent) + " bytes unsent\n" + term.dump();
      return;
    }
  }
  c.seconds.push_back(mono_s() - start);
  if (c.kind == Kind::PELMOR) c.cpu_s += cpu_seconds(term.pid()) - cpu_before;
  c.terminal_bytes += term.bytes() - bytes_before;
  if (c.shows_stream()) {
    term.pump(20);  // a frame still on its way
    std::string bad = check_screen(term, last_line_number(stream));
    if (!bad.empty()) c.failure = "round " + std::to_string(round + 1) + ": " + bad;
  }
  if (c.ok() && !c.log.empty()) {
    c.log_want += logged_text(stream);
    std::string bad = check_log_so_far(c);
    if (!bad.empty()) c.failure = "round " + std::to_string(round + 1) + ": " + bad;
  }
}

// One line on an idle line, timed until it is on the screen.
void latency_sample(Contender& c, int index, int quiet_ms) {
  Terminal& term = *c.term;
  term.pump(quiet_ms);
  c.line->drain();
  char text[80];
  snprintf(text, sizeof text, "LATENCY PROBE %06d after a quiet spell", index);
  std::string line = std::string(text) + "\r\n";
  const double start = mono_s();
  if (write(c.line->fd(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    c.failure = "latency probe not written";
    return;
  }
  for (;;) {
    pollfd p{term.fd(), POLLIN, 0};
    poll(&p, 1, 100);
    if (term.read_all() && term.shows(text)) break;
    if (term.ended() || mono_s() - start > 5) {
      c.failure = std::string("latency probe never shown: ") + text + "\n" + term.dump();
      return;
    }
  }
  c.latency_ms.push_back((mono_s() - start) * 1000);
}

std::string make_paste(size_t bytes) {
  std::string s;
  for (int i = 0; s.size() < bytes; ++i) {
    char line[96];
    snprintf(line, sizeof line, "%06d typed into the terminal for the TNC, the quick brown fox\r", i);
    s += line;
  }
  return s;
}

// Types text into the program's terminal as fast as it takes it, until all of
// it is on the wire; what arrived must be what was typed.
void paste_round(Contender& c, const std::string& text) {
  Terminal& term = *c.term;
  term.pump(200);
  c.line->drain();
  std::string wire;
  size_t typed = 0;
  const double start = mono_s();
  while (wire.size() < text.size()) {
    pollfd fds[2] = {{c.line->fd(), POLLIN, 0}, {term.fd(), static_cast<short>(POLLIN | (typed < text.size() ? POLLOUT : 0)), 0}};
    poll(fds, 2, 50);
    if (fds[0].revents & POLLIN) c.line->drain(&wire);
    if (fds[1].revents & POLLIN) term.read_all();
    if (typed < text.size() && (fds[1].revents & POLLOUT)) typed += term.send_some(std::string_view(text).substr(typed));
    if (term.ended()) {
      c.failure = "the program ended while typing";
      return;
    }
    if (mono_s() - start > RUN_TIMEOUT_S) {
      c.failure = "paste timed out: " + std::to_string(typed) + " typed, " + std::to_string(wire.size()) + " on the wire";
      return;
    }
  }
  c.paste_s.push_back(mono_s() - start);
  term.pump(50);
  c.line->drain(&wire);
  if (wire != text) {
    size_t at = std::mismatch(wire.begin(), wire.end(), text.begin(), text.end()).first - wire.begin();
    c.failure = "paste arrived changed at byte " + std::to_string(at) + " of " + std::to_string(text.size()) + " (" +
                std::to_string(wire.size()) + " on the wire)";
  }
}

const char* yes_no(bool ok) { return ok ? "met" : "NOT MET"; }

// One latency run, Pelmor's quantiles against picocom's, in ms.
struct LatencyRun {
  double p50 = 0, p99 = 0, peer_p50 = 0, peer_p99 = 0;
  bool p50_ok() const { return p50 <= peer_p50 + 0.05; }
  bool p99_ok() const { return p99 <= peer_p99; }
};

struct Options {
  uint64_t bytes = 2 * 1024 * 1024;
  int rounds = 7;
  int idle_seconds = 10;
  int latency_samples = 100;  // each run
  int latency_runs = 3;
  int paced_rounds = 3;
  double paced_seconds = 10;
  int quiet_ms = 60;
  size_t paste_bytes = 100 * 1024;
  int paste_rounds = 3;
  std::vector<std::string> only;
  std::vector<std::string> parts;  // of PARTS; all when empty
  std::string pelmor = PELMOR_BINARY;
  size_t adif_records = 1000000;
  size_t kiss_frames = 100000;

  static constexpr std::string_view PARTS[] = {"receive", "latency", "paste", "paced", "idle", "kiss", "adif"};
  static bool is_part(std::string_view name) { return std::find(std::begin(PARTS), std::end(PARTS), name) != std::end(PARTS); }

  bool runs(const std::string& part) const {
    return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
  }
  // Without the receive rounds only Pelmor and picocom have work.
  bool wants(const std::string& name) const {
    if (!only.empty()) return std::find(only.begin(), only.end(), name) != only.end();
    return runs("receive") || name == "pelmor" || name == "picocom";
  }
};

int usage(const char* self) {
  fprintf(stderr,
          "usage: %s [--bytes N] [--rounds N] [--pelmor BINARY]\n"
          "          [--only pelmor,pelmor+log,pelmor-utf8,pelmor+ser2net,picocom,tio,cat,cat-null,read-null,\n"
          "                  read-thread-null,receive,latency,paste,paced,idle,kiss,adif]\n"
          "          [--latency-samples N] [--latency-runs N] [--paste-bytes N] [--idle-seconds S]\n"
          "          [--paced-rounds N] [--paced-seconds S] [--adif-records N] [--kiss-frames N]\n",
          self);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && argv[1] == ONE_HOP_SINK) return one_hop_sink(argc - 2, argv + 2);
  if (argc > 1 && argv[1] == ONE_HOP_THREADED_SINK) return one_hop_threaded_sink(argc - 2, argv + 2);
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--bytes" && more) o.bytes = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--rounds" && more) o.rounds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--idle-seconds" && more) o.idle_seconds = std::max(0, std::atoi(argv[++i]));
    else if (a == "--latency-samples" && more) o.latency_samples = std::max(0, std::atoi(argv[++i]));
    else if (a == "--latency-runs" && more) o.latency_runs = std::max(0, std::atoi(argv[++i]));
    else if (a == "--paced-rounds" && more) o.paced_rounds = std::max(0, std::atoi(argv[++i]));
    else if (a == "--paced-seconds" && more) o.paced_seconds = std::max(0.1, std::atof(argv[++i]));
    else if (a == "--paste-bytes" && more) o.paste_bytes = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--pelmor" && more) o.pelmor = argv[++i];
    else if (a == "--adif-records" && more) o.adif_records = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--kiss-frames" && more) o.kiss_frames = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--only" && more) {
      std::string list = argv[++i];
      for (size_t p = 0; p <= list.size();) {
        size_t q = list.find(',', p);
        if (q == std::string::npos) q = list.size();
        if (q > p) (Options::is_part(list.substr(p, q - p)) ? o.parts : o.only).push_back(list.substr(p, q - p));
        p = q + 1;
      }
    } else return usage(argv[0]);
  }
  signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> streams;
  if (o.runs("receive"))
    for (int i = 0; i < o.rounds; ++i) streams.push_back(make_stream(o.bytes, i));
  time_t now = time(nullptr);
  char date[32];
  strftime(date, sizeof date, "%Y-%m-%d", localtime(&now));
  printf("Pelmor benchmark, %s, %s\n", date, machine().c_str());
  printf("At the start: %s\n", load_average().c_str());
  if (!streams.empty())
    printf("Receive: %zu bytes of mixed TNC text (monitored frames, long lines, CR LF) and an end marker, written\n"
         "into a pty pair as fast as each program reads it, timed until the marker is on the 80x25 screen of a\n"
         "libvterm terminal reading the program's pty. %d rounds, taken in turn by every program; medians with\n"
         "the spread (lowest-highest). pelmor+log: Pelmor with its session log open, the log checked against\n"
         "the stream after every round. cat: the rig itself, cat of the serial pty into the same terminal;\n"
         "cat-null: the same with the output thrown away (head -c of each round into /dev/null); read-null:\n"
         "the one-hop ceiling, a plain read() loop on the serial pty that throws every byte away;\n"
         "read-thread-null: the same through Pelmor's own serial driver, its thread reading into the receive\n"
         "queue and the sink, woken as Pelmor's main loop is, throwing each batch away.\n\n",
         streams[0].size(), o.rounds);
  fflush(stdout);

  // Every program is started once and stays; the rounds go round them.
  std::vector<std::unique_ptr<Contender>> all;
  if (o.wants("pelmor")) all.push_back(start_pelmor(o.pelmor, false));
  if (o.wants("pelmor+log")) all.push_back(start_pelmor(o.pelmor, true));
  if (o.wants("pelmor-utf8")) all.push_back(start_pelmor(o.pelmor, false, false, true));
  if (o.wants("pelmor+ser2net")) {
    if (on_path("ser2net")) all.push_back(start_pelmor(o.pelmor, false, true));
    else printf("pelmor+ser2net: ser2net not installed, skipped\n");
  }
  struct Other {
    const char* name;
    Kind kind;
    std::vector<std::string> argv;
  };
  std::string sink_script =
      "exec 3<\"$0\"; k=1; for n in \"$@\"; do head -c \"$n\" <&3 >/dev/null || exit 1; "
      "echo \"SINK DONE $k.\"; k=$((k+1)); done; exec cat <&3 >/dev/null";
  std::vector<std::string> sink = {"sh", "-c", sink_script, "DEVICE"};
  std::vector<uint64_t> round_bytes;
  for (const std::string& s : streams) round_bytes.push_back(s.size());
  for (uint64_t n : round_bytes) sink.push_back(std::to_string(n));
  const Other others[] = {
      {"picocom", Kind::PEER, {"picocom", "-b", "9600", "--noinit", "--noreset", "-q", "DEVICE"}},
      {"tio", Kind::PEER, {"tio", "-b", "9600", "DEVICE"}},
      {"cat", Kind::CAT, {"cat", "DEVICE"}},
      {"cat-null", Kind::CAT_DISCARDED, sink},
      {"read-null", Kind::CAT_DISCARDED, one_hop_argv(round_bytes)},
      {"read-thread-null", Kind::CAT_DISCARDED, one_hop_argv(round_bytes, true)},
  };
  for (const Other& p : others) {
    if (!o.wants(p.name)) continue;
    if (!on_path(p.argv[0])) {
      printf("%s: not installed, skipped\n", p.name);
      continue;
    }
    all.push_back(start_other(p.name, p.kind, p.argv));
  }
  auto find = [&](const std::string& name) -> Contender* {
    for (auto& c : all)
      if (c->name == name && c->ok()) return c.get();
    return nullptr;
  };

  for (int r = 0; r < static_cast<int>(streams.size()); ++r) {
    printf("round %d:", r + 1);
    for (auto& c : all) {
      if (!c->ok()) continue;
      receive_round(*c, streams[r], r);
      if (c->ok()) printf(" %s %.3f s", c->name.c_str(), c->seconds.back());
      else printf(" %s FAILED", c->name.c_str());
      fflush(stdout);
    }
    printf("\n");
  }
  for (auto& c : all)
    if (c->ok() && !c->log.empty()) close_session_log(*c);

  // Latency and paste: Pelmor and picocom in turn.
  std::vector<Contender*> pair;
  for (const char* n : {"pelmor", "picocom"})
    if (Contender* c = find(n)) pair.push_back(c);
  // Runs made one after the other, each judged alone: a goal met by the
  // samples of all runs together could hide a run that missed it.
  std::vector<std::vector<std::vector<double>>> latency_runs(pair.size());  // per program, per run
  if (o.runs("latency") && o.latency_samples > 0)
    for (int run = 0; run < o.latency_runs; ++run) {
      for (Contender* c : pair) c->latency_ms.clear();
      for (int i = 0; i < o.latency_samples; ++i)
        for (Contender* c : pair)
          if (c->ok()) latency_sample(*c, run * o.latency_samples + i, o.quiet_ms);
      for (size_t j = 0; j < pair.size(); ++j)
        if (pair[j]->ok()) latency_runs[j].push_back(pair[j]->latency_ms);
    }
  const std::string paste = make_paste(o.paste_bytes);
  if (o.runs("paste") && o.paste_bytes > 0)
    for (int i = 0; i < o.paste_rounds; ++i)
      for (Contender* c : pair)
        if (c->ok()) paste_round(*c, paste);

  // Paced: Pelmor and picocom in turn.
  std::vector<PacedProgram> paced;
  const std::vector<Pacing> paces = line_paces();
  if (o.runs("paced") && o.paced_rounds > 0) {
    std::vector<Contender*> of;
    for (Contender* c : pair)
      if (c->ok()) {
        paced.push_back({c->name, c->term.get(), c->line.get(), {}, ""});
        of.push_back(c);
      }
    run_paced(paced, paces, o.paced_rounds, o.paced_seconds, flood_text(1 << 20));
    for (size_t j = 0; j < paced.size(); ++j)
      if (!paced[j].failure.empty()) of[j]->failure = "paced: " + paced[j].failure;
  }

  // Idle: Pelmor alone, after everything else.
  Contender* pelmor = find("pelmor");
  std::optional<double> idle_percent;
  SyscallCount idle_calls, idle_log_calls;
  long peak_kb = -1;
  if (pelmor) {
    peak_kb = status_kb(pelmor->term->pid(), "VmHWM");
    if (o.runs("idle") && o.idle_seconds > 0) {
      pelmor->term->pump(1000);  // the last frames and wake-ups after the traffic
      double c0 = cpu_seconds(pelmor->term->pid()), t0 = mono_s();
      pelmor->term->pump(o.idle_seconds * 1000);
      idle_percent = 100.0 * (cpu_seconds(pelmor->term->pid()) - c0) / (mono_s() - t0);
      idle_calls = count_syscalls(pelmor->term->pid(), o.idle_seconds, *pelmor->term);
      // Again with the session log open: an open log must not wake it either.
      if (open_session_log(*pelmor)) {
        pelmor->term->pump(1000);
        idle_log_calls = count_syscalls(pelmor->term->pid(), o.idle_seconds, *pelmor->term);
      }
    }
  }

  // The report.
  if (!streams.empty()) {
    printf("\nReceive throughput, MB/s (1 MB = 2^20 bytes), median (lowest-highest) of %d rounds:\n", o.rounds);
    printf("%-16s %-24s %-26s %14s\n", "program", "MB/s", "seconds", "terminal B/round");
  }
  for (auto& c : all) {
    if (!c->ok()) {
      printf("%-16s FAILED: %s\n", c->name.c_str(), c->failure.c_str());
      continue;
    }
    if (streams.empty()) continue;
    std::vector<double> rate;
    for (double s : c->seconds) rate.push_back(mb(streams[0].size()) / s);
    printf("%-16s %-24s %-26s %14llu\n", c->name.c_str(), spread(rate, "%.2f").c_str(),
           spread(c->seconds, "%.3f").c_str(),
           static_cast<unsigned long long>(c->terminal_bytes / std::max<size_t>(1, c->seconds.size())));
  }
  // Ratios round by round: the rounds of one turn ran minutes apart at most.
  auto ratio = [&](Contender* a, Contender* b) {
    std::vector<double> v;
    for (size_t i = 0; i < std::min(a->seconds.size(), b->seconds.size()); ++i) v.push_back(b->seconds[i] / a->seconds[i]);
    return v;
  };
  std::optional<double> vs_picocom, vs_ceiling, log_vs_picocom, log_vs_ceiling, log_vs_one_hop, two_threads;
  std::optional<double> utf8_vs_cp437;
  if (pelmor && !streams.empty()) {
    printf("\n");
    for (auto& c : all) {
      if (c.get() == pelmor || !c->ok() || c->name == "pelmor+log" || c->name == "pelmor-utf8") continue;
      std::vector<double> v = ratio(pelmor, c.get());
      printf("pelmor / %-16s %s x (round by round)\n", c->name.c_str(), spread(v, "%.2f").c_str());
      if (c->name == "picocom") vs_picocom = median(v);
      if (c->name == "cat-null") vs_ceiling = median(v);
    }
    double total_mb = mb(static_cast<double>(streams[0].size()) * pelmor->seconds.size());
    double total_s = 0;
    for (double t : pelmor->seconds) total_s += t;
    printf("pelmor CPU per MB received: %.3f s (%.2f s for %.1f MB, %.0f %% of the wall time, both threads)\n",
           pelmor->cpu_s / total_mb, pelmor->cpu_s, total_mb, 100.0 * pelmor->cpu_s / total_s);
    if (Contender* logged = find("pelmor+log")) {
      if (Contender* p = find("picocom")) log_vs_picocom = median(ratio(logged, p));
      if (Contender* p = find("cat-null")) log_vs_ceiling = median(ratio(logged, p));
      if (Contender* p = find("read-null")) {
        std::vector<double> v = ratio(logged, p);
        printf("pelmor+log / read-null %s x (round by round)\n", spread(v, "%.2f").c_str());
        log_vs_one_hop = median(v);
        if (Contender* t = find("read-thread-null")) {
          v = ratio(logged, t);
          printf("pelmor+log / read-thread-null %s x (round by round)\n", spread(v, "%.2f").c_str());
          two_threads = median(ratio(t, p));
        }
      }
      std::vector<double> v = ratio(pelmor, logged);
      printf("pelmor+log takes %s x pelmor's time (round by round); its log held every byte of every round\n",
             spread(v, "%.2f").c_str());
    }
    if (Contender* utf8 = find("pelmor-utf8")) {
      std::vector<double> v = ratio(pelmor, utf8);
      utf8_vs_cp437 = median(v);
      printf("pelmor-utf8 (CHARSET UTF8) takes %s x pelmor's time (round by round)\n", spread(v, "%.2f").c_str());
    }
  }

  std::vector<LatencyRun> latency_goal;
  if (!latency_runs.empty() && !latency_runs[0].empty()) {
    printf("\nReceive latency of one line after %d ms of quiet, until it is on the screen; %d runs of %d samples each,\n"
           "the programs in turn:\n",
           o.quiet_ms, o.latency_runs, o.latency_samples);
    for (size_t run = 0; run < latency_runs[0].size(); ++run) {
      double p[2][2] = {};  // per program: p50, p99
      bool both = pair.size() == 2;
      for (size_t j = 0; j < pair.size(); ++j) {
        if (run >= latency_runs[j].size() || latency_runs[j][run].empty()) {
          printf("run %zu %-9s FAILED: %s\n", run + 1, pair[j]->name.c_str(), pair[j]->failure.c_str());
          both = false;
          continue;
        }
        const std::vector<double>& ms = latency_runs[j][run];
        double p50 = quantile(ms, 0.5), p99 = quantile(ms, 0.99);
        printf("run %zu %-9s p50 %.3f ms  p99 %.3f ms  max %.3f ms\n", run + 1, pair[j]->name.c_str(), p50, p99,
               *std::max_element(ms.begin(), ms.end()));
        if (j < 2) p[j][0] = p50, p[j][1] = p99;
      }
      if (both && pair[0]->name == "pelmor") latency_goal.push_back({p[0][0], p[0][1], p[1][0], p[1][1]});
    }
  }

  std::optional<double> paste_pelmor, paste_picocom;
  if (o.runs("paste") && o.paste_bytes > 0 && !pair.empty()) {
    printf("\nPaste: %zu bytes in %zu lines typed into the terminal, until the last line is on the wire, every\n"
           "byte checked; median (lowest-highest) of %d rounds in turn:\n",
           paste.size(), static_cast<size_t>(std::count(paste.begin(), paste.end(), '\r')), o.paste_rounds);
    for (Contender* c : pair) {
      if (!c->ok()) {
        printf("%-9s FAILED: %s\n", c->name.c_str(), c->failure.c_str());
        continue;
      }
      printf("%-9s %s s\n", c->name.c_str(), spread(c->paste_s, "%.3f").c_str());
      (c->name == "pelmor" ? paste_pelmor : paste_picocom) = median(c->paste_s);
    }
  }

  if (pelmor && o.runs("idle")) {
    printf("\nPelmor with CAPBUFF %d, peak resident memory (VmHWM): %.1f MB\n", BENCH_CAPBUFF, peak_kb / 1024.0);
    if (idle_percent)
      printf("Idle CPU over %d s, no traffic: %.2f %% (counted in ticks of %.0f ms: resolution %.2f %%)\n",
             o.idle_seconds, *idle_percent, 1000.0 / sysconf(_SC_CLK_TCK), 100.0 / sysconf(_SC_CLK_TCK) / o.idle_seconds);
    if (o.idle_seconds > 0) {
      if (idle_calls.ok)
        printf("Idle system calls over %.1f s (strace -c, all threads): %ld, %.2f a second, %ld failing\n%s",
               idle_calls.seconds, idle_calls.calls, idle_calls.calls / idle_calls.seconds, idle_calls.errors,
               idle_calls.table.c_str());
      else
        printf("Idle system calls: not counted, %s\n", idle_calls.failure.c_str());
      if (idle_log_calls.ok)
        printf("The same with the session log open: %ld, %.2f a second, %ld failing\n%s", idle_log_calls.calls,
               idle_log_calls.calls / idle_log_calls.seconds, idle_log_calls.errors, idle_log_calls.table.c_str());
    }
  }

  std::vector<PacedVerdict> paced_goals;
  if (!paced.empty()) paced_goals = report_paced(paced, paces, o.paced_seconds);

  if (pelmor && (!streams.empty() || o.runs("paste") || o.runs("idle"))) {
    printf("\nGoals:\n");
    if (vs_picocom) printf("  throughput at least 2 x picocom: %.2f x, %s\n", *vs_picocom, yes_no(*vs_picocom >= 2));
    if (vs_ceiling)
      printf("  throughput at least 40 %% of cat-null: %.0f %%, %s\n", 100 * *vs_ceiling, yes_no(*vs_ceiling >= 0.4));
    if (log_vs_picocom)
      printf("  with the session log open, at least 2 x picocom: %.2f x, %s\n", *log_vs_picocom,
             yes_no(*log_vs_picocom >= 2));
    if (log_vs_ceiling)
      printf("  with the session log open, at least 40 %% of cat-null: %.0f %%, %s\n", 100 * *log_vs_ceiling,
             yes_no(*log_vs_ceiling >= 0.4));
    if (paste_pelmor && paste_picocom)
      printf("  paste within 2 x picocom: %.2f x, %s\n", *paste_pelmor / *paste_picocom,
             yes_no(*paste_pelmor <= 2 * *paste_picocom));
    if (idle_calls.ok)
      printf("  idle at most 3 system calls a second, none failing: %.2f, %ld failing, %s\n",
             idle_calls.calls / idle_calls.seconds, idle_calls.errors,
             yes_no(idle_calls.calls / idle_calls.seconds <= 3 && idle_calls.errors == 0));
    if (idle_percent) printf("  idle CPU under 0.1 %%: %.2f %%, %s\n", *idle_percent, yes_no(*idle_percent < 0.1));
    if (o.runs("idle"))
      printf("  peak memory under 10 MB: %.1f MB, %s\n", peak_kb / 1024.0, yes_no(peak_kb >= 0 && peak_kb < 10 * 1024));
  }

  bench::KissFloodResult kiss_flood;
  if (o.runs("kiss") && o.kiss_frames > 0) {
    kiss_flood = bench::kiss_flood_bench(o.pelmor, o.kiss_frames);
    printf("\nKISS flood: %zu UI frames heard with MONITOR ON, until the last one's line is on the screen;\n"
           "the same %.1f MB of monitor lines from a command-mode TNC through a pty alongside:\n",
           kiss_flood.frames, mb(static_cast<double>(kiss_flood.shown_bytes)));
    if (kiss_flood.ok)
      printf("  command mode %.2f s (%.0f frames/s), KISS mode through kissnetd %.2f s (%.0f frames/s);\n"
             "  kissnetd alone, the frames read off its other slave by this program: %.2f s (%.0f frames/s):\n"
             "  KISS mode at %.2f of what kissnetd carries\n",
             kiss_flood.command_s, kiss_flood.frames / kiss_flood.command_s, kiss_flood.kiss_s,
             kiss_flood.frames / kiss_flood.kiss_s, kiss_flood.net_s, kiss_flood.frames / kiss_flood.net_s,
             kiss_flood.of_net());
    else
      printf("  FAILED: %s\n", kiss_flood.failure.c_str());
  }

  // The goals at the physical limit, each from the medians of per-round ratios.
  printf("\nGoals at the physical limit (at the end: %s):\n", load_average().c_str());
  if (log_vs_one_hop)
    printf("  throughput with the session log open at least 0.9 of the one-hop ceiling (read-null): %.2f, %s\n",
           *log_vs_one_hop, yes_no(*log_vs_one_hop >= 0.9));
  if (two_threads)
    printf("    (the same loop handing each read to a second thread, read-thread-null, reaches %.2f of it)\n",
           *two_threads);
  if (utf8_vs_cp437)
    printf("  receive rounds with CHARSET UTF8 within 10 %% of CP437's time: %.2f x, %s\n", *utf8_vs_cp437,
           yes_no(*utf8_vs_cp437 <= 1.1));
  for (size_t run = 0; run < latency_goal.size(); ++run) {
    const LatencyRun& g = latency_goal[run];
    printf("  latency run %zu: p50 no more than 0.05 ms above picocom's: %.3f against %.3f ms, %s;"
           " p99 no higher than picocom's: %.3f against %.3f ms, %s\n",
           run + 1, g.p50, g.peer_p50, yes_no(g.p50_ok()), g.p99, g.peer_p99, yes_no(g.p99_ok()));
  }
  for (const PacedVerdict& v : paced_goals) {
    printf("  paced %s: CPU no higher than picocom's: %.2f x, %s\n", v.pace.c_str(), v.cpu_ratio, yes_no(v.cpu_ok()));
    printf("  paced %s: bytes to the terminal at most 2 x those received: %.2f x, %s\n", v.pace.c_str(),
           v.terminal_per_received, yes_no(v.terminal_ok()));
  }
  for (const auto& [state, calls] : {std::pair{"closed", &idle_calls}, std::pair{"open", &idle_log_calls}})
    if (calls->ok)
      printf("  idle, the session log %s: at most 3 system calls a second, none failing: %.2f, %ld failing, %s\n",
             state, calls->calls / calls->seconds, calls->errors,
             yes_no(calls->calls / calls->seconds <= 3 && calls->errors == 0));
  if (kiss_flood.ok)
    printf("  a flood of KISS frames through kissnetd at no less than half the command-mode rate: %.2f, %s"
           " (kissnetd alone: %.2f of it)\n",
           kiss_flood.ratio(), yes_no(kiss_flood.ratio() >= 0.5),
           kiss_flood.net_s > 0 ? kiss_flood.command_s / kiss_flood.net_s : 0);

  bool adif_ok = true;
  if (o.runs("adif")) {
    bench::AdifResult a = bench::adif_export_bench(o.pelmor, o.adif_records);
    printf("\nADIF export: pelmor --adif over a QSO log of %zu records (%.1f MB) as the form saves them, the\n"
           "output read through a pipe and its <EOR> marks counted:\n", a.records, a.log_mb);
    if (a.ok)
      printf("  %.2f s, %zu records out, peak resident memory (VmHWM) %.1f MB\n"
             "  a million records under 20 MB resident: %.1f MB, %s\n",
             a.seconds, a.records_out, a.peak_mb, a.peak_mb, yes_no(a.records >= 1000000 && a.peak_mb < 20));
    else
      printf("  FAILED: %s\n", a.failure.c_str());
    adif_ok = a.ok && a.peak_mb < 20;
  }

  bool all_ok = adif_ok;
  for (auto& c : all) all_ok = all_ok && c->ok();
  return all_ok ? 0 : 1;
}
