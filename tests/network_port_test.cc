// A TNC on the network: Pelmor against a real ser2net serving the TNC's pty,
// raw (socket://) and through RFC 2217 (rfc2217://); connections refused,
// given up, dropped and made again.
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <poll.h>
#include <sys/ioctl.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/pelmor_session.h"
#include "tests/pty_kit.h"
#include "tests/ser2net_kit.h"

namespace {
constexpr int STATUS_ROW = 20;

// Gives the first row holding the text, or -1 for none. gone() relies on the -1, and callers that
// read the rows below a message add to the result.
int row_of(TerminalUnderTest& t, std::string_view text) {
  for (int r = 0; r < t.rows(); ++r)
    if (t.row_text(r).find(text) != std::string::npos) return r;
  return -1;
}

// What the session log must hold of received text: no BELs or line feeds,
// each carriage return as CR LF.
std::string logged_text(std::string_view stream) {
  // Each line feed of the input is dropped and one is put back after every carriage return, so
  // "y\r\n" comes out unchanged while "a\rb" becomes "a\r\nb".
  std::string out;
  for (char c : stream) {
    if (c == '\n' || c == '\a') continue;
    out += c;
    if (c == '\r') out += '\n';
  }
  return out;
}

// Numbered lines of TNC text, every byte from blank to 0xFF among them.
std::string stream_of(size_t bytes) {
  // The 224 bytes from 0x20 to 0xFF go into each eighth line, cut by a CR LF after the first 80;
  // the lines between are short, plain text.
  std::string all_bytes;
  for (int b = 0x20; b <= 0xFF; ++b) all_bytes += static_cast<char>(b);
  std::string s;
  // The loop stops at the first line that reaches the wanted size, so the result can run over by
  // part of one line. The longest line is 266 bytes, which the spare 400 covers.
  s.reserve(bytes + 400);
  for (long n = 0; s.size() < bytes; ++n) {
    // Adding 1000000 and cutting off the first digit pads the number with zeros: 42 becomes
    // 1000042 and then "000042". Numbers stay distinct up to 999999, far more than two megabytes
    // need.
    s += std::to_string(1000000 + n).substr(1) + " fm PA3ABC to CQ ctl UI pid F0: ";
    s += n % 8 == 0 ? all_bytes.substr(0, 80) + "\r\n" + all_bytes.substr(80) : "text of a monitored frame";
    s += "\r\n";
  }
  return s;
}

// The parameter picks the URL: false is raw TCP, true is RFC 2217. A test calls start() itself, so
// that it can add configuration lines.
class NetworkPort : public ::testing::TestWithParam<bool> {
 protected:
  // A skip or a failed assertion here keeps the test body from running, so the tests can count on
  // a started ser2net.
  void SetUp() override {
    if (!Ser2net::installed()) GTEST_SKIP() << "ser2net is not installed (scripts/setup installs it)";
    ASSERT_TRUE(net.start());
  }
  bool rfc2217() const { return GetParam(); }
  std::string url() const { return rfc2217() ? net.rfc2217_url() : net.socket_url(); }
  // FLOW NONE: a pty has no modem lines, so ser2net reports CTS low.
  bool start(std::string config = "") {
    return s.start_session({.config = "COM1DEVICE " + url() + "\nFLOW NONE\n" + config});
  }
  TerminalUnderTest& t() { return s.t(); }
  // Waits until no row holds the text. Tests call it between steps so that a later wait cannot be
  // satisfied by an old message still on the screen.
  bool gone(std::string_view text, int timeout_ms = 8000) {
    return t().wait_until([&] { return row_of(t(), text) < 0; }, timeout_ms);
  }
  // Returns after the logging notice has come and gone, so text sent next is logged from its first
  // byte and shown on an uncovered screen.
  void open_log(std::string_view name) {
    t().send(keys::alt('l'));
    ASSERT_TRUE(t().wait_for_text(" Please enter the log filename now (ESC to abort)")) << t().screen_dump();
    t().send(name);
    t().send(keys::ENTER);
    ASSERT_TRUE(t().wait_for_text(" Now logging to:")) << t().screen_dump();
    ASSERT_TRUE(gone(" Now logging to:")) << t().screen_dump();
  }
  // The TNC's text, fed in pieces while the screen is read.
  void tnc_sends(std::string_view text) {
    // The last piece may be shorter, as substr stops at the end of the text. Without the pump
    // between pieces, screen output would pile up unread while megabytes are still being sent.
    for (size_t at = 0; at < text.size(); at += 4096) {
      s.tnc.send(text.substr(at, 4096));
      t().pump(0);
    }
  }
  // Reads the file afresh on each try, because the log may be written later than the screen.
  bool log_holds(std::string_view name, std::string_view want, int timeout_ms) {
    return t().wait_until([&] { return s.dir.read(name).find(want) != std::string::npos; }, timeout_ms);
  }

  PelmorSession s;
  // Must stay below s: members are built in the order of declaration, and this one needs the path
  // of the pty that s owns.
  Ser2net net{s.tnc.path()};
};

INSTANTIATE_TEST_SUITE_P(Modes, NetworkPort, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Rfc2217" : "RawSocket"; });

TEST_P(NetworkPort, BytesBothWaysEveryByteUnchangedAndAltIShowsTheUrl) {
  ASSERT_TRUE(start()) << net.log();
  // The port window says what kind of line it is.
  EXPECT_TRUE(t().wait_for_row(STATUS_ROW, GetParam() ? "COM1 9600 RFC2217" : "F1=HELP COM1 TCP")) << t().screen_dump();
  open_log("net.log");
  t().send("connect pa3abc\r");
  EXPECT_TRUE(s.tnc.wait_for_bytes("connect pa3abc\r")) << s.tnc.received();
  // 0xFF is telnet's IAC: it must come through alone, doubled ones as two.
  std::string text = "cmd:\xff" "x\xff\xff" "y\r\n";
  for (int b = 0x20; b <= 0xFF; ++b) text += static_cast<char>(b);
  text += "\r\nend of bytes\r\n";
  s.tnc.send(text);
  ASSERT_TRUE(t().wait_for_text("end of bytes")) << t().screen_dump();
  EXPECT_TRUE(log_holds("net.log", logged_text(text), 5000)) << s.dir.read("net.log");

  t().send(keys::alt('i'));
  // RFC 2217 sets the far port's speed; raw TCP has none to name.
  const std::string port_row = rfc2217() ? "COM1 at 9600 bit/s is the device" : "COM1, raw TCP with no speed to set, is";
  EXPECT_TRUE(t().wait_for_text(port_row)) << t().screen_dump();
  EXPECT_TRUE(t().wait_for_text(url() + ".")) << t().screen_dump();
  t().send(" ");
  EXPECT_TRUE(gone(port_row));
  EXPECT_EQ(s.exit_program(), 0);
}

TEST_P(NetworkPort, TwoMegabytesOfTncTextArriveWhole) {
  ASSERT_TRUE(start()) << net.log();
  open_log("flood.log");
  // The closing marker is sent last, and the stream keeps its order, so seeing it on the screen
  // means the text before it has come through too.
  const std::string stream = stream_of(2 * 1024 * 1024) + "=== END OF STREAM ===\r\n";
  tnc_sends(stream);
  ASSERT_TRUE(t().wait_for_text("=== END OF STREAM ===", 60000)) << t().screen_dump();
  const std::string want = logged_text(stream);
  ASSERT_TRUE(log_holds("flood.log", "=== END OF STREAM ===", 10000));
  std::string log = s.dir.read("flood.log");
  // The log may hold other text first. The first 40 characters, line number 000000 among them,
  // find where the stream begins.
  size_t at = log.find(want.substr(0, 40));
  ASSERT_NE(at, std::string::npos);
  // A plain comparison under EXPECT_TRUE keeps a failure from printing two megabytes twice. The
  // mismatch call is given both ends, so a log that is cut short still yields an offset.
  EXPECT_TRUE(log.compare(at, want.size(), want) == 0)
      << "the log differs from the stream at byte "
      << std::mismatch(want.begin(), want.end(), log.begin() + at, log.end()).first - want.begin();
  EXPECT_EQ(s.exit_program(), 0);
}

TEST_P(NetworkPort, Ser2netStoppedIsAPortGoneAndStartedAgainItIsBack) {
  ASSERT_TRUE(start()) << net.log();
  s.tnc.send("cmd:");
  ASSERT_TRUE(t().wait_for_row(0, "cmd:"));
  net.stop();
  const std::string gone_line = "COM1 (" + url() + ") is gone:";
  ASSERT_TRUE(t().wait_for_text(gone_line, 5000)) << t().screen_dump();
  // The reason stands on the row below the message. Either wording is accepted, because a closing
  // socket can reach the other side as an orderly end or as a reset.
  EXPECT_EQ(t().row_text(row_of(t(), gone_line) + 1).find("the far end closed the connection") != std::string::npos ||
                t().row_text(row_of(t(), gone_line) + 1).find("Connection reset by peer") != std::string::npos,
            true)
      << t().screen_dump();
  EXPECT_TRUE(t().wait_for_text("It will be reopened when it comes back."));
  ASSERT_TRUE(gone(gone_line));
  // Text typed meanwhile is reported, not sent later.
  t().send("lost words\r");
  EXPECT_TRUE(t().wait_for_text("nothing was sent to the TNC.", 3000)) << t().screen_dump();
  ASSERT_TRUE(gone("nothing was sent"));

  // The program knows just the URL it was configured with, so it can find the new ser2net only at
  // the same host and port.
  ASSERT_TRUE(net.start());
  EXPECT_TRUE(t().wait_for_text("COM1 (" + url() + ") is back.", 20000)) << t().screen_dump();
  ASSERT_TRUE(gone("is back."));
  t().send("hello again\r");
  EXPECT_TRUE(s.tnc.wait_for_bytes("hello again\r", 5000)) << s.tnc.received();
  // Looked at after "hello again" has arrived: words kept back from the break would have been sent
  // ahead of it and be here by now.
  EXPECT_EQ(s.tnc.received().find("lost words"), std::string::npos);
  s.tnc.send("cmd:again");
  EXPECT_TRUE(t().wait_for_text("cmd:again")) << t().screen_dump();
  EXPECT_EQ(s.exit_program(), 0);
}

// The speed on the far pty: set by the program at start-up, and by ALT-P.
TEST(NetworkPortRfc2217, SpeedAtStartupAndFromAltPReachTheFarPort) {
  if (!Ser2net::installed()) GTEST_SKIP() << "ser2net is not installed";
  PelmorSession s;
  Ser2net net{s.tnc.path()};
  ASSERT_TRUE(net.start());
  auto far_speed = [&] {
    termios modes{};
    return s.tnc.line_modes(&modes) ? cfgetospeed(&modes) : B0;
  };
  ASSERT_TRUE(s.start_session({.config = "COM1DEVICE " + net.rfc2217_url() + "\nPORTSPEED 4800\nFLOW XONXOFF\n"}));
  EXPECT_TRUE(s.t().wait_until([&] { return far_speed() == B4800; }, 5000)) << "far speed code " << far_speed();
  termios modes{};
  ASSERT_TRUE(s.tnc.line_modes(&modes));
  EXPECT_EQ(modes.c_cflag & CSIZE, CS8);
  EXPECT_EQ(modes.c_cflag & PARENB, 0u);
  EXPECT_EQ(modes.c_cflag & CSTOPB, 0u);
  EXPECT_TRUE(modes.c_iflag & IXON) << "FLOW XONXOFF on the far port";

  s.t().send(keys::alt('p'));
  ASSERT_TRUE(s.t().wait_for_text("Press PgDn when you're done, or ESC to abort")) << s.t().screen_dump();
  s.t().press(Key::Down);
  s.t().send("\x19" "19200");
  s.t().send(keys::ENTER);
  ASSERT_TRUE(s.t().wait_for_row(STATUS_ROW, "COM1 19200 RFC2217")) << s.t().screen_dump();
  EXPECT_TRUE(s.t().wait_until([&] { return far_speed() == B19200; }, 5000)) << "far speed code " << far_speed();
  s.t().send("still there\r");
  EXPECT_TRUE(s.tnc.wait_for_bytes("still there\r")) << s.tnc.received();
  EXPECT_EQ(s.exit_program(), 0);
}

// ser2net tells the far port's modem lines; a pty has none, so CTS is low and
// the start-up wait for CTS is the far port's. ESC ends it.
TEST(NetworkPortRfc2217, TheCtsWaitReadsTheFarPort) {
  if (!Ser2net::installed()) GTEST_SKIP() << "ser2net is not installed";
  PelmorSession s;
  Ser2net net{s.tnc.path()};
  ASSERT_TRUE(net.start());
  // Uses start() and not start_session(), as the program halts at the CTS wait and no session
  // comes up.
  s.start({.config = "COM1DEVICE " + net.rfc2217_url() + "\nFLOW RTSCTS\n"});
  ASSERT_TRUE(s.t().wait_for_text("Waiting for CTS to be raised.", 5000)) << s.t().screen_dump();
  s.t().send(keys::ESC);
  EXPECT_EQ(s.t().wait_exit(5000), 1);
}

// One URL that cannot be opened. The name labels the trace, and detail is the text expected after
// the URL and a colon in the error.
struct FailureCase {
  const char* name;
  std::string device;
  std::string detail;
};

// Nobody listens, or the URL is wrong: reported where a tty's failure is, exit 1.
TEST(NetworkPortFailure, AConnectionThatCannotBeMadeIsReportedAndEndsWithOne) {
  // A port number that was free a moment ago, so nothing is listening on it and the kernel refuses
  // the connect at once.
  const std::string port = std::to_string(free_tcp_port());
  const FailureCase cases[] = {
      {"refused", "socket://127.0.0.1:" + port, "Connection refused"},
      {"refused on IPv6", "rfc2217://[::1]:" + port, "Connection refused"},
      {"refused by name", "socket://localhost:" + port, "Connection refused"},
      {"no port number", "socket://127.0.0.1", "the port number is missing"},
      {"unknown scheme", "telnet://127.0.0.1:" + port, "not socket://HOST:PORT or rfc2217://HOST:PORT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PelmorSession s;
    s.start({.config = "COM1DEVICE " + c.device + "\n"});
    EXPECT_EQ(s.t().wait_exit(8000), 1);
    // The error takes three rows in a fixed order: the port and speed, the general failure, then
    // the URL with its reason.
    int row = row_of(s.t(), "Error opening comm port:  ");
    ASSERT_GE(row, 0) << s.t().screen_dump();
    EXPECT_EQ(s.t().row_text(row), "Error opening comm port:  COM1 at 9600 bps");
    EXPECT_EQ(s.t().row_text(row + 1), "Cannot access device");
    EXPECT_EQ(s.t().row_text(row + 2), c.device + ": " + c.detail) << s.t().screen_dump();
  }
}

// ALT-P to a port nobody serves: the reason, and back to the old port.
TEST(NetworkPortFailure, AltPToARefusedPortFallsBackToTheOldOne) {
  PelmorSession s;
  const std::string url = "rfc2217://127.0.0.1:" + std::to_string(free_tcp_port());
  // Only COM2 is given the dead URL. COM1 stays on the session's pty, so it works before the
  // change and can be returned to.
  ASSERT_TRUE(s.start_session({.config = "COM2DEVICE " + url + "\n"}));
  s.t().send(keys::alt('p'));
  ASSERT_TRUE(s.t().wait_for_text("Press PgDn when you're done, or ESC to abort")) << s.t().screen_dump();
  s.t().send("2");
  s.t().press(Key::PageDown);
  ASSERT_TRUE(s.t().wait_for_text("Error opening new comm port!")) << s.t().screen_dump();
  EXPECT_TRUE(s.t().wait_for_text(url + ": Connection refused")) << s.t().screen_dump();
  EXPECT_TRUE(s.t().wait_for_text("Returning to old comm port settings...."));
  s.t().send(" ");
  ASSERT_TRUE(s.t().wait_for_row(STATUS_ROW, "F1=HELP COM1 9600")) << s.t().screen_dump();
  // The status line alone would not prove the port was reopened; bytes reaching the TNC do.
  s.t().send("still there\r");
  EXPECT_TRUE(s.tnc.wait_for_bytes("still there\r", 5000)) << s.tnc.received();
  EXPECT_EQ(s.exit_program(), 0);
}

// A loopback listener whose queue is full takes no more: a connect to it
// hangs until its deadline.
class HangingListener {
 public:
  // Port 0 in the address lets the kernel choose one, and getsockname then writes it back into a,
  // which the connects below use.
  HangingListener() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(listen(listener_, 0), 0);
    EXPECT_EQ(getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len), 0);
    port_ = ntohs(a.sin_port);
    // With a backlog of 0 Linux still queues a connection, so these take up the room. They are
    // non-blocking because those that find the queue full would hang here themselves; their
    // results are therefore not checked.
    for (int i = 0; i < 3; ++i) {
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
      fillers_.push_back(fd);
    }
  }
  ~HangingListener() {
    for (int fd : fillers_) close(fd);
    close(listener_);
  }
  std::string url() const { return "socket://127.0.0.1:" + std::to_string(port_); }

 private:
  int listener_ = -1, port_ = 0;
  std::vector<int> fillers_;
};

TEST(NetworkPortFailure, EscGivesUpAConnectThatHangs) {
  // Declared before the session so that it is destroyed after it, and the queue stays full for as
  // long as the program may be connecting.
  HangingListener hanging;
  PelmorSession s;
  const std::string url = hanging.url();
  s.start({.config = "COM1DEVICE " + url + "\n"});
  ASSERT_TRUE(s.t().wait_for_text("Press ESC to abort now.", 5000)) << s.t().screen_dump();
  EXPECT_TRUE(s.t().wait_for_text("Connecting to " + url));
  s.t().send(keys::ESC);
  EXPECT_EQ(s.t().wait_exit(3000), 1);
  // The message tells a connect ended by ESC from one that failed for another reason, as exit code
  // 1 is the same for a refused connection.
  EXPECT_TRUE(s.t().wait_for_text(url + ": connecting was given up")) << s.t().screen_dump();
}

// In the ALT-P dialog too; the old port is taken again.
TEST(NetworkPortFailure, EscInAltPGivesUpAConnectThatHangs) {
  HangingListener hanging;
  PelmorSession s;
  ASSERT_TRUE(s.start_session({.config = "COM2DEVICE " + hanging.url() + "\n"}));
  s.t().send(keys::alt('p'));
  ASSERT_TRUE(s.t().wait_for_text("Press PgDn when you're done, or ESC to abort")) << s.t().screen_dump();
  s.t().send("2");
  s.t().press(Key::PageDown);
  s.t().send(keys::ESC);  // taken by the connect's wait, whenever it comes
  // The short limit shows that the ESC was taken: nothing else in the test ends the connect.
  ASSERT_TRUE(s.t().wait_for_text("Error opening new comm port!", 3000)) << s.t().screen_dump();
  EXPECT_TRUE(s.t().wait_for_text(hanging.url() + ": connecting was given up")) << s.t().screen_dump();
  s.t().send(" ");
  ASSERT_TRUE(s.t().wait_for_row(STATUS_ROW, "F1=HELP COM1 9600")) << s.t().screen_dump();
  s.t().send("still there\r");
  EXPECT_TRUE(s.tnc.wait_for_bytes("still there\r", 5000)) << s.tnc.received();
  EXPECT_EQ(s.exit_program(), 0);
}

// A raw TCP server of the test's own that reads `first` bytes, stops
// reading until told, then reads all until the connection has been quiet
// for a second (or is closed). Its receive buffer is kept small.
class StoppingServer {
 public:
  explicit StoppingServer(size_t first) : first_(first) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int small = 4096;
    setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(listen(listener_, 1), 0);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~StoppingServer() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  std::string url() const { return "socket://127.0.0.1:" + std::to_string(port_); }
  bool stopped_reading() const { return stopped_; }
  // Reads on, and hands over all it got once the connection is quiet.
  std::string read_rest() {
    go_on_ = true;
    for (int i = 0; i < 3000 && !done_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return got_;
  }

 private:
  void serve() {
    pollfd p{listener_, POLLIN, 0};
    while (!stop_ && poll(&p, 1, 20) <= 0) {
    }
    if (stop_) return;
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    char buf[4096];
    std::string got;
    for (int quiet = 0; !stop_ && quiet < 100;) {
      if (got.size() >= first_ && !go_on_) {
        stopped_ = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      pollfd q{fd, POLLIN, 0};
      if (poll(&q, 1, 10) <= 0) {
        quiet += go_on_;
        continue;
      }
      size_t want = go_on_ ? sizeof buf : std::min(sizeof buf, first_ - got.size());
      ssize_t n = read(fd, buf, want);
      if (n <= 0) break;
      quiet = 0;
      got.append(buf, static_cast<size_t>(n));
    }
    got_ = got;
    done_ = true;
    close(fd);
  }
  size_t first_;
  int listener_ = -1, port_ = 0;
  std::atomic<bool> stop_{false}, stopped_{false}, go_on_{false}, done_{false};
  std::string got_;
  std::thread thread_;
};

int number_in(const std::string& text, const std::string& pattern) {
  std::smatch m;
  return std::regex_search(text, m, std::regex(pattern)) ? std::stoi(m[1]) : -1;
}

// A brag file into a server that stops reading, stopped with ESC: the count
// said and the log's marks agree with what the server then gets, but for the
// lines the connection already held, which the notice and the log name.
TEST(NetworkPortStopped, TheCountsAfterEscAgreeWithWhatTheServerGets) {
  constexpr int LINES = 6000;
  constexpr size_t LINE = 17;  // "brag line NNNNNN" and CR
  StoppingServer server(3000);
  PelmorSession s;
  std::string file;
  for (int i = 0; i < LINES; ++i) file += "brag line " + std::to_string(100000 + i) + "\n";
  s.dir.write("brag.txt", file);
  ASSERT_TRUE(s.start_session({.config = "COM1DEVICE " + server.url() + "\nFLOW NONE\n"}));
  TerminalUnderTest& t = s.t();
  t.send(keys::alt('l'));
  ASSERT_TRUE(t.wait_for_text(" Please enter the log filename now (ESC to abort)")) << t.screen_dump();
  t.send("brag.log\r");
  ASSERT_TRUE(t.wait_for_text(" Now logging to:")) << t.screen_dump();
  t.send(keys::alt('b'));
  ASSERT_TRUE(t.wait_for_text("Please enter the brag filename now")) << t.screen_dump();
  t.send("brag.txt\r");
  ASSERT_TRUE(t.wait_for_text("Press ESC to stop sending the file.", 30000)) << t.screen_dump();
  EXPECT_TRUE(server.stopped_reading());
  t.send(keys::ESC);
  ASSERT_TRUE(t.wait_for_text("lines were not sent.", 5000)) << t.screen_dump();
  const std::string screen = t.screen_dump();
  const int not_sent = number_in(screen, "(\\d+) lines were not sent\\.");
  const int may_arrive = number_in(screen, "The network may still deliver (\\d+) of them\\.");
  ASSERT_GT(not_sent, 0) << screen;
  // The connection held some when the file was stopped: that many cannot be known.
  ASSERT_GT(may_arrive, 0) << screen;
  EXPECT_LT(may_arrive, 40000 / static_cast<int>(LINE)) << "more in the kernel's queue than it should hold";

  std::string want;
  for (int i = 0; i < LINES; ++i) want += "brag line " + std::to_string(100000 + i) + "\r";
  const std::string got = server.read_rest();
  ASSERT_EQ(want.compare(0, got.size(), got), 0) << "the server got something else";
  const int got_lines = static_cast<int>(got.size() / LINE);
  EXPECT_GE(got_lines, LINES - not_sent);
  EXPECT_LE(got_lines, LINES - not_sent + may_arrive);

  EXPECT_EQ(s.exit_program(), 0);
  const std::string log = s.dir.read("brag.log");
  int logged = 0;
  for (size_t at = 0; (at = log.find("brag line ", at)) != std::string::npos; at += LINE) ++logged;
  const int marked = number_in(log, "\\[The last (\\d+) lines above did not reach the TNC\\.\\]");
  const int marked_doubt = number_in(log, "\\[The first (\\d+) of them were on their way over the network");
  ASSERT_GT(marked, 0) << log.substr(log.size() > 400 ? log.size() - 400 : 0);
  EXPECT_EQ(marked_doubt, may_arrive);
  EXPECT_GE(got_lines, logged - marked);
  EXPECT_LE(got_lines, logged - marked + marked_doubt);
}
// A raw TCP server that reads all it gets until `after` bytes, then is gone
// at once (a reset: what its system held unread is lost with it).
class VanishingServer {
 public:
  explicit VanishingServer(size_t after) : after_(after) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int small = 4096;
    setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(listen(listener_, 1), 0);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~VanishingServer() {
    stop_ = true;
    thread_.join();
    if (listener_ >= 0) close(listener_);
  }
  std::string url() const { return "socket://127.0.0.1:" + std::to_string(port_); }
  bool gone() const { return done_; }
  const std::string& got() const { return got_; }
  int unread_at_end() const { return unread_; }

 private:
  void serve() {
    pollfd p{listener_, POLLIN, 0};
    while (!stop_ && poll(&p, 1, 20) <= 0) {
    }
    if (stop_) return;
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener_);  // nobody to take the reconnect
    listener_ = -1;
    char buf[512];
    std::string got;
    while (!stop_ && got.size() < after_) {
      pollfd q{fd, POLLIN, 0};
      if (poll(&q, 1, 10) <= 0) continue;
      ssize_t n = read(fd, buf, std::min(sizeof buf, after_ - got.size()));
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    // Reading stopped, its buffer fills: once it holds still, nothing more
    // comes in before the reset.
    int unread = -1;
    for (int same = 0, last = -2; !stop_ && same < 30; same = unread == last ? same + 1 : 0) {
      last = unread;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ioctl(fd, FIONREAD, &unread);
    }
    linger hard{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(fd);
    got_ = got;
    unread_ = unread;
    done_ = true;
  }
  size_t after_;
  int listener_ = -1, port_ = 0;
  std::atomic<bool> stop_{false}, done_{false};
  std::string got_;
  int unread_ = 0;
  std::thread thread_;
};

// The server vanishes while a brag file goes to it: every line it did not
// get is marked in the log; none it got is, and only what its system held
// unread when it went may be neither.
TEST(NetworkPortStopped, AServerGoneInTheMiddleOfAFileLeavesEveryLineItMissedMarked) {
  constexpr int LINES = 6000;
  constexpr size_t LINE = 17;
  VanishingServer server(20000);
  PelmorSession s;
  std::string file;
  for (int i = 0; i < LINES; ++i) file += "brag line " + std::to_string(100000 + i) + "\n";
  s.dir.write("brag.txt", file);
  ASSERT_TRUE(s.start_session({.config = "COM1DEVICE " + server.url() + "\nFLOW NONE\n"}));
  TerminalUnderTest& t = s.t();
  t.send(keys::alt('l'));
  ASSERT_TRUE(t.wait_for_text(" Please enter the log filename now (ESC to abort)")) << t.screen_dump();
  t.send("brag.log\r");
  ASSERT_TRUE(t.wait_for_text(" Now logging to:")) << t.screen_dump();
  t.send(keys::alt('b'));
  ASSERT_TRUE(t.wait_for_text("Please enter the brag filename now")) << t.screen_dump();
  t.send("brag.txt\r");
  ASSERT_TRUE(t.wait_for_text("lines were not sent.", 20000)) << t.screen_dump();
  ASSERT_TRUE(server.gone());
  const int not_sent = number_in(t.screen_dump(), "(\\d+) lines were not sent\\.");
  EXPECT_EQ(s.exit_program(), 0);

  const std::string log = s.dir.read("brag.log");
  int logged = 0;
  for (size_t at = 0; (at = log.find("brag line ", at)) != std::string::npos; at += LINE) ++logged;
  const int marked = number_in(log, "\\[The last (\\d+) lines above did not reach the TNC\\.\\]");
  ASSERT_GT(marked, 0) << log.substr(log.size() > 400 ? log.size() - 400 : 0);
  EXPECT_EQ(log.find("on their way over the network"), std::string::npos) << "a reset leaves no doubt here";
  const int got_lines = static_cast<int>(server.got().size() / LINE);
  EXPECT_EQ(LINES - not_sent, logged - marked);
  EXPECT_GE(logged - marked, got_lines) << "a line the server got is marked";
  EXPECT_LE(logged - marked - got_lines, server.unread_at_end() / static_cast<int>(LINE) + 1)
      << "lines the server never got are not marked: its system held only " << server.unread_at_end();
}
}  // namespace
