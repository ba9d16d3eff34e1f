// A station that answers connects through a soundcard modem's own AX.25 stack,
// over its AGW port: it registers CALL, takes each incoming link and sends
// every line it receives back on that link, with the line's own ending (CR or
// LF). It prints "ready CALL" on stdout once the modem has accepted the
// registration and then closes stdout; what happens next goes to stderr.
//
//   agw_echo [--greeting TEXT] AGW_PORT CALL [CONNECT_SECONDS]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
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
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* HELP = R"(usage: agw_echo [--greeting TEXT] AGW_PORT CALL [CONNECT_SECONDS]

A station behind a soundcard modem's own AX.25 stack (direwolf's), reached
through the modem's AGW port on localhost: registers CALL there, takes every
incoming link and sends each line it receives back on that link, with the
line's own ending (CR or LF).

  AGW_PORT         the modem's AGW TCP port (direwolf's AGWPORT)
  CALL             the call it answers for, e.g. N0BBB
  CONNECT_SECONDS  how long to keep trying to reach the modem (default 30)
  --greeting TEXT  sent (with a CR) to each station as soon as it is linked
  --help           this text

Prints "ready CALL" on stdout once the modem has taken the registration, then
closes stdout; "linked with CALL: ..." and "link with CALL ended" go to
stderr. Ends when the modem closes the AGW port, or with its parent.
Example, with direwolf's AGWPORT 8000:
  agw_echo --greeting "Hello, this is N0BBB." 8000 N0BBB
)";

int usage_error(const char* what) {
  std::fprintf(stderr, "agw_echo: %s (try --help)\n", what);
  return 2;
}

// The AGW frame header: port, kind, PID, the two calls, the data length.
constexpr size_t HEADER = 36;

struct AgwFrame {
  int port = 0;
  char kind = 0;
  int pid = 0;
  std::string from, to, data;
};

std::string call_field(const unsigned char* p) {
  return {reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), 10)};
}

std::string encode(const AgwFrame& f) {
  std::string out(HEADER, '\0');
  out[0] = static_cast<char>(f.port);
  out[4] = f.kind;
  out[6] = static_cast<char>(f.pid);
  f.from.copy(&out[8], std::min<size_t>(f.from.size(), 9));
  f.to.copy(&out[18], std::min<size_t>(f.to.size(), 9));
  uint32_t len = static_cast<uint32_t>(f.data.size());
  for (int i = 0; i < 4; ++i) out[28 + i] = static_cast<char>((len >> (8 * i)) & 0xff);
  return out + f.data;
}

// One whole frame off the front of buffer, if there is one.
bool decode(std::string& buffer, AgwFrame* f) {
  if (buffer.size() < HEADER) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(buffer.data());
  uint32_t len = uint32_t(p[28]) | uint32_t(p[29]) << 8 | uint32_t(p[30]) << 16 | uint32_t(p[31]) << 24;
  if (buffer.size() < HEADER + len) return false;
  f->port = p[0];
  f->kind = static_cast<char>(p[4]);
  f->pid = p[6];
  f->from = call_field(p + 8);
  f->to = call_field(p + 18);
  f->data = buffer.substr(HEADER, len);
  buffer.erase(0, HEADER + len);
  return true;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

int connect_local(int port, int seconds) {
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return fd;
    }
    close(fd);
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - start.tv_sec >= seconds) return -1;
    // The modem is still starting: its port opens within a second or two.
    poll(nullptr, 0, 50);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string greeting;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(HELP, stdout);
      return 0;
    } else if (arg == "--greeting") {
      if (i + 1 >= argc) return usage_error("--greeting needs a text");
      greeting = argv[++i];
    } else if (arg.starts_with("-")) {
      return usage_error("unknown option");
    } else {
      words.emplace_back(arg);
    }
  }
  if (words.size() < 2 || words.size() > 3) return usage_error("AGW_PORT and CALL, and perhaps CONNECT_SECONDS");
  int port = std::atoi(words[0].c_str());
  std::string call = words[1];
  int seconds = words.size() > 2 ? std::atoi(words[2].c_str()) : 30;
  if (port <= 0 || port > 65535 || seconds <= 0) return usage_error("bad port or seconds");
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  setvbuf(stderr, nullptr, _IOLBF, 0);

  int fd = connect_local(port, seconds);
  if (fd < 0) {
    std::fprintf(stderr, "agw_echo: no AGW port on localhost:%d\n", port);
    return 1;
  }
  if (!send_all(fd, encode({.port = 0, .kind = 'X', .pid = 0, .from = call, .to = "", .data = ""}))) return 1;

  std::string buffer;
  std::map<std::string, std::string> partial;  // an unfinished line per linked station
  for (;;) {
    char chunk[4096];
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::fprintf(stderr, "agw_echo: the modem closed the AGW port\n");
      return 0;
    }
    buffer.append(chunk, static_cast<size_t>(n));
    AgwFrame f;
    while (decode(buffer, &f)) {
      switch (f.kind) {
        case 'X':
          if (f.data.empty() || f.data[0] != 1) {
            std::fprintf(stderr, "agw_echo: the modem refused to register %s\n", call.c_str());
            return 1;
          }
          std::printf("ready %s\n", call.c_str());
          std::fclose(stdout);
          break;
        case 'C':
          std::fprintf(stderr, "agw_echo: linked with %s: %s\n", f.from.c_str(), f.data.c_str());
          partial[f.from].clear();
          if (!greeting.empty() &&
              !send_all(fd, encode({.port = f.port, .kind = 'D', .pid = 0xf0, .from = call, .to = f.from,
                                    .data = greeting + "\r"})))
            return 1;
          break;
        case 'd':
          std::fprintf(stderr, "agw_echo: link with %s ended\n", f.from.c_str());
          partial.erase(f.from);
          break;
        case 'D': {
          std::string& line = partial[f.from];
          for (char c : f.data) {
            line += c;
            if (c != '\r' && c != '\n') continue;
            // The answer goes from the called station to the caller.
            if (!send_all(fd, encode({.port = f.port, .kind = 'D', .pid = 0xf0, .from = f.to, .to = f.from,
                                      .data = line})))
              return 1;
            line.clear();
          }
          break;
        }
        default:
          break;
      }
    }
  }
}
