// A YAPP station of the test kit's own, written apart from Pelmor's so that
// the two do not share a mistake: it starts a program (gensiot, calling or
// accepting an AX.25 link) and speaks YAPP over that program's stdin and
// stdout, sending one file or receiving files into a directory.
//
//   yapp_peer send FILE [options] -- PROGRAM ARGS...
//   yapp_peer receive DIR [options] -- PROGRAM ARGS...
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* HELP = R"(usage: yapp_peer send FILE [options] -- PROGRAM ARGS...
       yapp_peer receive DIR [options] -- PROGRAM ARGS...

A YAPP station for tests: starts PROGRAM (gensiot with an AX.25 gensio, as a
caller or an accepter) and speaks YAPP over its stdin and stdout.

send FILE        sends FILE: SI, the header (with its date and time), data
                 packets, EF, ET; takes RF, RT (YAPP-C) or RE (resume)
receive DIR      answers SI and receives each file into DIR, as NAME.part
                 until it is complete; an existing NAME.part is resumed (RE)

options:
  --name NAME          the name the header offers (send; default FILE's)
  --paclen N           bytes of each data packet with its header (send; 128)
  --plain              answer RF, not RT: no checksum (receive)
  --no-resume          never answer RE (receive)
  --cancel-after N     send CN once N bytes of data went across, wait for CA
  --cut-after N        kill PROGRAM once N bytes of data went across
  --seconds N          give up after N seconds (default 120)
  --help               this text

Prints each packet as it goes (">SI", "<RR", ">DT 126"...) on stderr, and at
the end one line on stdout: "sent NAME N", "received NAME N", "cancelled N",
"cut N", "refused REASON" or "failed REASON". Exit code 0 when every file went
across whole, 1 otherwise, 2 for a bad command line.
Example, receiving what Pelmor (as N0CALL on a kissnetd slave) sends:
  yapp_peer receive /tmp/in -- gensiot \
    'ax25(laddr=N0BBB,addr="0,N0CALL,N0BBB"),kiss,serialdev,/dev/pts/5,9600n81'
)";

enum : uint8_t { SOH = 1, STX = 2, ETX = 3, EOT = 4, ENQ = 5, ACK = 6, NAK = 0x15, CAN = 0x18 };

struct Options {
  bool sending = false;
  std::string path;  // FILE or DIR
  std::string name;
  size_t paclen = 128;
  bool plain = false;
  bool resume = true;
  long cancel_after = -1;
  long cut_after = -1;
  int seconds = 120;
  std::vector<std::string> program;
};

int64_t now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

std::string hex(std::string_view s) {
  std::string out;
  char b[4];
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02X ", c);
    out += b;
  }
  return out;
}

class Peer {
 public:
  explicit Peer(Options o) : o_(std::move(o)) {}

  int run() {
    if (o_.sending && !open_source()) {
      std::printf("failed cannot read %s\n", o_.path.c_str());
      return 1;
    }
    if (!start_program()) {
      std::printf("failed cannot start %s\n", o_.program[0].c_str());
      return 1;
    }
    deadline_ = now_ms() + o_.seconds * 1000LL;
    if (o_.sending) {
      put(std::string{char(ENQ), char(1)}, "SI");
      state_ = WAIT_RR;
      answer_due_ = now_ms() + 20000;
    }
    while (result_.empty()) {
      if (now_ms() > deadline_) finish("failed no end in time", 1);
      else pump();
    }
    // What is still to go out (a CA, an AT) before the link ends.
    for (int64_t until = now_ms() + 3000; !out_.empty() && now_ms() < until;) pump();
    close(to_);
    to_ = -1;
    int status = 0;
    for (int64_t until = now_ms() + 20000; now_ms() < until;) {
      if (waitpid(child_, &status, WNOHANG) == child_) {
        child_ = -1;
        break;
      }
      drain_input(50);
    }
    if (child_ > 0) kill(child_, SIGKILL);
    std::printf("%s\n", result_.c_str());
    return code_;
  }

 private:
  enum State { WAIT_SI, WAIT_HD, DATA, WAIT_RR, WAIT_RF, SENDING, WAIT_AF, WAIT_AT, WAIT_CA, DONE };

  bool start_program() {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return false;
    child_ = fork();
    if (child_ < 0) return false;
    if (child_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv;
      for (std::string& a : o_.program) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
    fcntl(to_, F_SETFL, O_NONBLOCK);
    fcntl(from_, F_SETFL, O_NONBLOCK);
    signal(SIGPIPE, SIG_IGN);
    return true;
  }

  bool open_source() {
    FILE* f = std::fopen(o_.path.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) file_.append(buf, n);
    std::fclose(f);
    if (o_.name.empty()) {
      size_t slash = o_.path.rfind('/');
      o_.name = slash == std::string::npos ? o_.path : o_.path.substr(slash + 1);
    }
    return true;
  }

  void put(const std::string& packet, const std::string& what) {
    std::fprintf(stderr, ">%s\n", what.c_str());
    out_ += packet;
  }

  int finish(const std::string& result, int code) {
    result_ = result;
    code_ = code;
    state_ = DONE;
    return code;
  }

  void drain_input(int timeout_ms) {
    pollfd p{from_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) > 0) {
      char buf[4096];
      while (read(from_, buf, sizeof buf) > 0) {
      }
    }
  }

  void pump() {
    // Data goes out only while the pipe is nearly empty, so that an answer
    // (a CN) is seen soon.
    if (state_ == SENDING && out_.size() < 1024) fill_data();
    pollfd p[2] = {{from_, POLLIN, 0}, {to_, static_cast<short>(out_.empty() ? 0 : POLLOUT), 0}};
    poll(p, 2, 50);
    if (!out_.empty()) {
      ssize_t n = write(to_, out_.data(), out_.size());
      if (n > 0) out_.erase(0, static_cast<size_t>(n));
    }
    char buf[4096];
    ssize_t n = read(from_, buf, sizeof buf);
    if (n > 0) {
      in_.append(buf, static_cast<size_t>(n));
      while (result_.empty() && take_packet()) {
      }
    } else if (n == 0 && result_.empty()) {
      finish("failed the link ended", 1);
      return;
    }
    if (result_.empty() && answer_due_ > 0 && now_ms() > answer_due_) {
      if (state_ == WAIT_RR && si_tries_ < 3) {
        ++si_tries_;
        put(std::string{char(ENQ), char(1)}, "SI");
        answer_due_ = now_ms() + 20000;
      } else if (state_ == WAIT_CA) {
        finish(cancel_result_, 1);
      } else {
        finish("failed no answer", 1);
      }
    }
  }

  void count_data(size_t n) {
    moved_ += static_cast<long>(n);
    if (o_.cut_after >= 0 && moved_ >= o_.cut_after) {
      kill(child_, SIGKILL);
      finish("cut " + std::to_string(total_), 1);
      return;
    }
    if (o_.cancel_after >= 0 && moved_ >= o_.cancel_after && state_ != WAIT_CA) {
      std::string reason = "test cancel";
      put(std::string{char(CAN), char(reason.size())} + reason, "CN");
      cancel_result_ = "cancelled " + std::to_string(total_);
      state_ = WAIT_CA;
      answer_due_ = now_ms() + 20000;
    }
  }

  void fill_data() {
    size_t overhead = checksum_ ? 3 : 2;
    size_t chunk = std::min<size_t>(o_.paclen > overhead ? o_.paclen - overhead : 1, 256);
    while (state_ == SENDING && out_.size() < 1024) {
      if (total_ >= file_.size()) {
        put(std::string{char(ETX), char(1)}, "EF");
        state_ = WAIT_AF;
        answer_due_ = now_ms() + 60000;
        return;
      }
      std::string data = file_.substr(total_, chunk);
      std::string packet{char(STX), char(data.size() & 0xFF)};
      packet += data;
      if (checksum_) {
        unsigned sum = 0;
        for (unsigned char c : data) sum += c;
        packet += char(sum & 0xFF);
      }
      put(packet, "DT " + std::to_string(data.size()));
      total_ += data.size();
      count_data(data.size());
    }
  }

  // One whole packet off in_, handled; false when none is whole.
  bool take_packet() {
    if (in_.empty()) return false;
    uint8_t type = static_cast<uint8_t>(in_[0]);
    size_t need = 2;
    bool counted = type == SOH || type == NAK || type == CAN || type == 0x10;
    if (counted && in_.size() >= 2) need = 2 + static_cast<uint8_t>(in_[1]);
    if (type == STX && in_.size() >= 2) {
      size_t len = static_cast<uint8_t>(in_[1]);
      need = 2 + (len == 0 ? 256 : len) + (checksum_ ? 1 : 0);
    }
    if (in_.size() < need) return false;
    std::string p = in_.substr(0, need);
    in_.erase(0, need);
    handle(p);
    return true;
  }

  std::string text_of(const std::string& p) { return p.size() > 2 ? p.substr(2) : std::string(); }

  void handle(const std::string& p) {
    uint8_t type = static_cast<uint8_t>(p[0]);
    uint8_t code = p.size() > 1 ? static_cast<uint8_t>(p[1]) : 0;
    std::string name = type == ACK   ? std::string("ACK ") + std::to_string(code)
                       : type == STX ? "DT"
                                     : hex(p.substr(0, 24));
    static const char* acks[] = {"?", "RR", "RF", "AF", "AT", "CA", "RT"};
    if (type == ACK && code <= 6) name = acks[code];
    if (type == ENQ && code == 1) name = "SI";
    if (type == SOH) name = "HD";
    if (type == ETX) name = "EF";
    if (type == EOT) name = "ET";
    if (type == CAN) name = "CN " + text_of(p);
    if (type == NAK) name = "NAK " + hex(text_of(p));
    if (type == STX) name = "DT " + std::to_string(p.size() - 2 - (checksum_ ? 1 : 0));
    std::fprintf(stderr, "<%s\n", name.c_str());

    if (type == CAN) {
      put(std::string{char(ACK), char(5)}, "CA");
      if (state_ == WAIT_CA) finish(cancel_result_, 1);
      else finish("cancelled by the far end " + std::to_string(total_) + " " + text_of(p), 1);
      close_part();
      return;
    }
    if (state_ == WAIT_CA) {
      if (type == ACK && code == 5) {
        close_part();
        finish(cancel_result_, 1);
      }
      return;
    }
    if (o_.sending) sender(type, code, p);
    else receiver(type, code, p);
  }

  void sender(uint8_t type, uint8_t code, const std::string& p) {
    if (state_ == WAIT_RR && type == ACK && code == 1) {
      std::string body = o_.name + '\0' + std::to_string(file_.size()) + '\0' + "5E23A1F5" + '\0';
      put(std::string{char(SOH), char(body.size())} + body, "HD " + o_.name);
      state_ = WAIT_RF;
      answer_due_ = now_ms() + 60000;
    } else if (state_ == WAIT_RF && type == ACK && (code == 2 || code == 6)) {
      checksum_ = code == 6;
      state_ = SENDING;
      answer_due_ = 0;
    } else if (state_ == WAIT_RF && type == NAK && p.size() > 3 && p[2] == 'R' && p[3] == '\0') {
      std::string body = p.substr(4);
      size_t nul = body.find('\0');
      total_ = std::strtoul(body.substr(0, nul).c_str(), nullptr, 10);
      checksum_ = nul != std::string::npos && body.substr(nul + 1, 1) == "C";
      resumed_ = total_;
      state_ = SENDING;
      answer_due_ = 0;
    } else if (state_ == WAIT_RF && type == ACK && code == 1) {
      // RR again: the answer to an SI sent again while the link came up.
    } else if (type == NAK) {
      finish("refused " + text_of(p), 1);
    } else if (state_ == WAIT_AF && type == ACK && code == 3) {
      put(std::string{char(EOT), char(1)}, "ET");
      state_ = WAIT_AT;
      answer_due_ = now_ms() + 60000;
    } else if (state_ == WAIT_AT && type == ACK && code == 4) {
      finish("sent " + o_.name + " " + std::to_string(file_.size()) + (resumed_ ? " resumed " + std::to_string(resumed_) : ""), 0);
    } else {
      abort("unexpected " + hex(p.substr(0, 8)));
    }
  }

  void abort(const std::string& why) {
    put(std::string{char(CAN), char(why.size())} + why, "CN");
    cancel_result_ = "failed " + why;
    state_ = WAIT_CA;
    answer_due_ = now_ms() + 20000;
  }

  void receiver(uint8_t type, uint8_t code, const std::string& p) {
    if ((state_ == WAIT_SI || state_ == WAIT_HD) && type == ENQ && code == 1) {
      put(std::string{char(ACK), char(1)}, "RR");
      state_ = WAIT_HD;
    } else if (state_ == WAIT_HD && type == SOH) {
      std::string body = text_of(p);
      size_t nul = body.find('\0');
      std::string offered = body.substr(0, nul);
      std::string rest = nul == std::string::npos ? "" : body.substr(nul + 1);
      size_ = std::strtoul(rest.substr(0, rest.find('\0')).c_str(), nullptr, 10);
      size_t slash = offered.find_last_of("/\\");
      name_ = slash == std::string::npos ? offered : offered.substr(slash + 1);
      std::string part = o_.path + "/" + name_ + ".part";
      struct stat st;
      bool resume = o_.resume && stat(part.c_str(), &st) == 0 && st.st_size > 0 &&
                    static_cast<size_t>(st.st_size) <= size_;
      file_out_ = std::fopen(part.c_str(), resume ? "ab" : "wb");
      if (!file_out_) {
        std::string why = "cannot make " + part;
        put(std::string{char(NAK), char(why.size())} + why, "NR");
        finish("failed " + why, 1);
        return;
      }
      checksum_ = !o_.plain;
      total_ = 0;
      if (resume) {
        total_ = resumed_ = static_cast<size_t>(st.st_size);
        std::string body2 = std::string("R") + '\0' + std::to_string(total_) + '\0' + (checksum_ ? std::string("C") + '\0' : "");
        put(std::string{char(NAK), char(body2.size())} + body2, "RE " + std::to_string(total_));
      } else {
        put(std::string{char(ACK), char(checksum_ ? 6 : 2)}, checksum_ ? "RT" : "RF");
      }
      state_ = DATA;
    } else if (state_ == DATA && type == STX) {
      size_t len = static_cast<uint8_t>(p[1]);
      if (len == 0) len = 256;
      std::string data = p.substr(2, len);
      if (checksum_) {
        unsigned sum = 0;
        for (unsigned char c : data) sum += c;
        if (static_cast<uint8_t>(p[2 + len]) != (sum & 0xFF)) {
          abort("checksum");
          return;
        }
      }
      std::fwrite(data.data(), 1, data.size(), file_out_);
      std::fflush(file_out_);
      total_ += data.size();
      count_data(data.size());
    } else if (state_ == DATA && type == ETX) {
      close_part();
      std::string part = o_.path + "/" + name_ + ".part";
      std::string whole = o_.path + "/" + name_;
      if (total_ == size_) std::rename(part.c_str(), whole.c_str());
      put(std::string{char(ACK), char(3)}, "AF");
      received_ += "received " + name_ + " " + std::to_string(total_) +
                   (resumed_ ? " resumed " + std::to_string(resumed_) : "") + (total_ == size_ ? "" : " short");
      whole_ = whole_ && total_ == size_;
      checksum_ = false;
      state_ = WAIT_HD;
    } else if (state_ == WAIT_HD && type == EOT) {
      put(std::string{char(ACK), char(4)}, "AT");
      finish(received_.empty() ? "failed no file" : received_, whole_ && !received_.empty() ? 0 : 1);
    } else if (type == NAK) {
      finish("refused " + text_of(p), 1);
    } else {
      abort("unexpected " + hex(p.substr(0, 8)));
    }
  }

  void close_part() {
    if (file_out_) std::fclose(file_out_);
    file_out_ = nullptr;
  }

  Options o_;
  pid_t child_ = -1;
  int to_ = -1, from_ = -1;
  std::string in_, out_;
  State state_ = WAIT_SI;
  int64_t deadline_ = 0, answer_due_ = 0;
  int si_tries_ = 1;
  bool checksum_ = false;
  std::string file_;
  size_t total_ = 0, size_ = 0, resumed_ = 0;
  long moved_ = 0;
  std::string name_;
  FILE* file_out_ = nullptr;
  std::string received_;
  bool whole_ = true;
  std::string result_, cancel_result_;
  int code_ = 1;
};

int usage_error(const char* what) {
  std::fprintf(stderr, "yapp_peer: %s (try --help)\n", what);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") {
      std::fputs(HELP, stdout);
      return 0;
    }
  size_t i = 0;
  if (args.size() < 2) return usage_error("send FILE or receive DIR, then -- PROGRAM");
  if (args[0] != "send" && args[0] != "receive") return usage_error("the first word is send or receive");
  o.sending = args[0] == "send";
  o.path = args[1];
  for (i = 2; i < args.size() && args[i] != "--"; ++i) {
    const std::string& a = args[i];
    bool has_value = i + 1 < args.size() && args[i + 1] != "--";
    auto number = [&](long& out) {
      if (!has_value) return false;
      char* end = nullptr;
      out = std::strtol(args[++i].c_str(), &end, 10);
      return *end == '\0' && out >= 0;
    };
    long n = 0;
    if (a == "--name" && has_value) o.name = args[++i];
    else if (a == "--paclen" && number(n) && n >= 3) o.paclen = static_cast<size_t>(n);
    else if (a == "--plain") o.plain = true;
    else if (a == "--no-resume") o.resume = false;
    else if (a == "--cancel-after" && number(n)) o.cancel_after = n;
    else if (a == "--cut-after" && number(n)) o.cut_after = n;
    else if (a == "--seconds" && number(n) && n > 0) o.seconds = static_cast<int>(n);
    else return usage_error(("bad option " + a).c_str());
  }
  if (i >= args.size() || i + 1 >= args.size()) return usage_error("-- PROGRAM ARGS... is missing");
  o.program.assign(args.begin() + static_cast<long>(i) + 1, args.end());
  setvbuf(stdout, nullptr, _IOLBF, 0);
  return Peer(std::move(o)).run();
}
