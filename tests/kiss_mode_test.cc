// Pelmor with TNC KISS: the real program, its own TNC in front of a KISS
// modem, against AX.25 stacks that others wrote. Over kissnetd's pty "ether":
// gensiot's echo station, the echo station gone mid-link, gensiot calling us,
// and kilobytes both ways through a relay that loses frames. Over the
// direwolf pair (seconds on the air): one connect, a few lines, a disconnect.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/direwolf_pair.h"
#include "tests/kiss_net.h"
#include "tests/pelmor_session.h"
#include "tests/piped_program.h"
#include "tnc/ax25_frame.h"
#include "tnc/kiss.h"

namespace {
// kissnetd frames take milliseconds, but retries and a loaded machine take longer.
constexpr int LINK_MS = 30000;
constexpr int OUTPUT_ROWS = 20;

std::vector<std::string> echo_station(const std::string& slave) {
  return {"gensiot", "-i", "echo", "--server", "-a", "ax25(laddr=N0BBB),conacc,kiss,serialdev," + slave + ",9600n81"};
}

class KissMode : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(net.ready()) << net.log(); }
  // Pelmor as N0AAA (or call) in KISS mode on device.
  bool start(const std::string& device, const std::string& call = "N0AAA", std::string config = "") {
    return s.start_session({.config = "FLOW NONE\nMYCALL " + call + "\n" + config, .args = {"--kiss", device}});
  }
  TerminalUnderTest& t() { return s.t(); }
  // The output window's rows, one a line.
  std::string output() {
    std::string text;
    for (int r = 0; r < OUTPUT_ROWS; ++r) text += t().row_text(r) + "\n";
    return text;
  }
  bool shows(std::string_view text, int timeout_ms = LINK_MS) {
    return t().wait_until([&] { return output().find(text) != std::string::npos; }, timeout_ms);
  }
  // A line typed at the TNC, as the operator does.
  void type(std::string_view line) {
    t().send(line);
    t().send(keys::ENTER);
  }

  KissNet net;
  PelmorSession s;
};

TEST_F(KissMode, ConnectsToTheEchoStationGetsLinesBackInOrderAndDisconnects) {
  PipedProgram echo(echo_station(net.slave(0)));
  ASSERT_TRUE(start(net.slave(1))) << t().screen_dump();
  type("ECHO OFF");  // what comes back is then the echo station's alone
  type("C N0BBB");
  ASSERT_TRUE(shows("*** CONNECTED to N0BBB")) << t().screen_dump() << echo.error();
  std::string expect;
  for (int i = 1; i <= 5; ++i) {
    std::string line = "line " + std::to_string(i) + " of five";
    type(line);
    expect += line + "\n";
  }
  ASSERT_TRUE(shows(expect)) << t().screen_dump();
  type("\x03");  // back to commands
  type("D");
  ASSERT_TRUE(shows("*** DISCONNECTED")) << t().screen_dump();
  EXPECT_EQ(t().row_text(8).find("INCOMING CONNECT"), std::string::npos) << "our own connect is no incoming one";
}

TEST_F(KissMode, TheEchoStationGoneMidLinkEndsInRetryCountExceeded) {
  PipedProgram echo(echo_station(net.slave(0)));
  ASSERT_TRUE(start(net.slave(1))) << t().screen_dump();
  type("ECHO OFF");
  type("RETRY 2");
  type("FRACK 1");
  type("C N0BBB");
  ASSERT_TRUE(shows("*** CONNECTED to N0BBB")) << t().screen_dump();
  type("still there?");
  ASSERT_TRUE(shows("still there?")) << t().screen_dump();
  // At once: on SIGTERM gensiot would first end its link itself.
  kill(echo.pid(), SIGKILL);
  ASSERT_EQ(echo.wait_exit(5000), -SIGKILL);
  type("anyone?");
  ASSERT_TRUE(shows("*** retry count exceeded", 60000)) << t().screen_dump();
  EXPECT_TRUE(shows("*** DISCONNECTED")) << t().screen_dump();
}

TEST_F(KissMode, AGensiotCallerRaisesTheIncomingNoticeTextFlowsBothWaysAndItHangsUp) {
  ASSERT_TRUE(start(net.slave(1), "N0CALL")) << t().screen_dump();
  PipedProgram caller({"gensiot", "ax25(laddr=N0AAA,addr=\"0,N0CALL,N0AAA\"),kiss,serialdev," + net.slave(0) + ",9600n81"});
  ASSERT_TRUE(t().wait_until([&] { return t().row_text(8).find("INCOMING CONNECT") != std::string::npos; }, LINK_MS))
      << t().screen_dump() << caller.error();
  EXPECT_NE(t().row_text(9).find("N0AAA"), std::string::npos) << t().screen_dump();
  t().send(keys::ENTER);  // the notice closes
  ASSERT_TRUE(t().wait_until([&] { return t().row_text(8).find("INCOMING CONNECT") == std::string::npos; }))
      << t().screen_dump();
  EXPECT_TRUE(shows("*** CONNECTED to N0AAA")) << t().screen_dump();

  type("hello gensio");
  ASSERT_TRUE(caller.wait_for_output("hello gensio", LINK_MS)) << caller.output() << caller.error();
  ASSERT_TRUE(caller.send("hello pelmor\r"));
  ASSERT_TRUE(shows("hello pelmor")) << t().screen_dump();
  caller.close_input();  // gensiot ends its side when its input does
  ASSERT_TRUE(shows("*** DISCONNECTED")) << t().screen_dump();
}

// Between Pelmor's line and our kissnetd slave: frames go across whole, but
// the 9th I frame from Pelmor and the 14th towards it are lost.
class LossyRelay {
 public:
  LossyRelay(SerialPair& pelmor, int net_fd) : pelmor_(pelmor), net_fd_(net_fd), thread_([this] { run(); }) {}
  ~LossyRelay() {
    stop_ = true;
    thread_.join();
  }
  int drops() const { return drops_; }

 private:
  void run() {
    while (!stop_) {
      forward(pelmor_.read_for(5), from_pelmor_, out_i_, net_fd_);
      char buf[4096];
      std::string in;
      for (ssize_t n; (n = read(net_fd_, buf, sizeof buf)) > 0;) in.append(buf, static_cast<size_t>(n));
      forward(in, from_net_, in_i_, -1);
    }
  }
  void forward(std::string_view bytes, tnc::KissDecoder& decoder, int& count, int to_fd) {
    if (bytes.empty()) return;
    decoder.feed(bytes);
    std::string out;
    for (tnc::KissFrame f; decoder.take(&f);) {
      tnc::Ax25Frame frame;
      std::string reason;
      // Modulo 8 or 128, an I frame is told by its first control bit.
      if (tnc::ax25_decode(f.payload, false, &frame, &reason) && frame.type == tnc::Ax25Type::I &&
          ++count == (to_fd >= 0 ? 9 : 14)) {
        ++drops_;
        continue;
      }
      out += tnc::kiss_data_frame(f.port, f.payload);
    }
    if (to_fd < 0) {
      pelmor_.send(out);
      return;
    }
    for (size_t at = 0; at < out.size();) {
      ssize_t n = write(to_fd, out.data() + at, out.size() - at);
      if (n > 0) {
        at += static_cast<size_t>(n);
      } else if (errno == EAGAIN) {
        pollfd p{to_fd, POLLOUT, 0};
        poll(&p, 1, 100);
      } else {
        return;
      }
    }
  }

  SerialPair& pelmor_;
  int net_fd_;
  tnc::KissDecoder from_pelmor_, from_net_;
  int out_i_ = 0, in_i_ = 0;
  std::atomic<int> drops_ = 0;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

// The TNC's text in a session log: what stands under its banners, in order;
// the operator's lines stand under banners with their call.
std::string tnc_text_of_log(const std::string& log, std::string_view call) {
  constexpr std::string_view TNC = "\r\n*******  And thus did speak YOUR TNC  ********\r\n";
  const std::string YOU = "\r\n********  And thus did " + std::string(call) + " speak  ********\r\n";
  std::string text;
  for (size_t at = log.find(TNC); at != std::string::npos; at = log.find(TNC, at)) {
    at += TNC.size();
    const size_t end = log.find(YOU, at);
    text += log.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (end == std::string::npos) break;
    at = end;
  }
  return text;
}

TEST_F(KissMode, KilobytesBothWaysWithMaxframe7AndLostFramesArriveWhole) {
  PipedProgram echo(echo_station(net.slave(0)));
  LossyRelay relay(s.tnc, net.held_fd(1));
  std::string brag, expect;
  for (int i = 0; i < 80; ++i) {
    std::string line = "line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog 0123456789";
    brag += line + "\n";
    expect += line + "\r\n";
  }
  ASSERT_GT(brag.size(), 5000u);
  s.dir.write("brag.txt", brag);
  ASSERT_TRUE(start(s.tnc.path())) << t().screen_dump();
  for (std::string_view command : {"ECHO OFF", "MAXFRAME 7", "PACLEN 128", "FRACK 1", "C N0BBB"}) type(command);
  ASSERT_TRUE(shows("*** CONNECTED to N0BBB")) << t().screen_dump();
  // The link's own window is shown now: its log is the one to keep.
  t().send(keys::alt('l'));
  ASSERT_TRUE(t().wait_for_text(" Please enter the log filename now (ESC to abort)")) << t().screen_dump();
  for (int i = 0; i < 12; ++i) t().send("\x1b[3~");  // DEL: the name offered after the station goes
  type("kiss.log");
  ASSERT_TRUE(t().wait_for_text(" Now logging to:")) << t().screen_dump();

  // The brag file goes out as fast as the link takes it.
  t().send(keys::alt('b'));
  ASSERT_TRUE(t().wait_for_text("Please enter the brag filename now....(ESC to abort)")) << t().screen_dump();
  type("brag.txt");
  ASSERT_TRUE(shows("line 79: the quick brown fox", 120000)) << t().screen_dump();
  // Its last line has come back; the log then holds it all once the line's end is written.
  type("\x03");
  type("D");
  ASSERT_TRUE(shows("*** DISCONNECTED")) << t().screen_dump();
  t().send(keys::alt('l'));  // the log closed: all of it is in the file
  ASSERT_TRUE(t().wait_until([&] { return s.dir.read("kiss.log").find("log closed on") != std::string::npos; }, 5000))
      << t().screen_dump();
  const std::string got = tnc_text_of_log(s.dir.read("kiss.log"), "N0AAA");
  EXPECT_NE(got.find(expect), std::string::npos) << got;
  EXPECT_EQ(relay.drops(), 2);
}

// What a listener of the test's own on the ether heard, until it was quiet
// a while: the frame types each station sent.
std::vector<std::pair<std::string, tnc::Ax25Type>> heard_until_quiet(int fd) {
  std::string kiss;
  for (int quiet = 0; quiet < 20;) {
    pollfd p{fd, POLLIN, 0};
    char buf[4096];
    const ssize_t n = poll(&p, 1, 25) > 0 ? read(fd, buf, sizeof buf) : 0;
    if (n > 0) {
      kiss.append(buf, static_cast<size_t>(n));
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  tnc::KissDecoder decoder;
  decoder.feed(kiss);
  std::vector<std::pair<std::string, tnc::Ax25Type>> out;
  for (tnc::KissFrame f; decoder.take(&f);) {
    tnc::Ax25Frame frame;
    std::string reason;
    if (tnc::ax25_decode(f.payload, false, &frame, &reason)) out.emplace_back(frame.source.text(), frame.type);
  }
  return out;
}

// VERSION 2.0 for a node that stumbles over SABME and XID: a station heard
// speaking v2.2 is called with SABM all the same and no XID goes out; with
// 2.2 again the same station gets SABME.
TEST(KissModeVersion, Version20PutsNoSabmeAndNoXidOnTheAir) {
  KissNet net(3);
  ASSERT_TRUE(net.ready()) << net.log();
  PipedProgram echo(echo_station(net.slave(0)));
  PelmorSession s;
  ASSERT_TRUE(s.start_session({.config = "FLOW NONE\nMYCALL N0AAA\n", .args = {"--kiss", net.slave(1)}}));
  TerminalUnderTest& t = s.t();
  auto type = [&](std::string_view line) {
    t.send(line);
    t.send(keys::ENTER);
  };
  auto shows = [&](std::string_view text) {
    return t.wait_until(
        [&] {
          for (int r = 0; r < OUTPUT_ROWS; ++r)
            if (t.row_text(r).find(text) != std::string::npos) return true;
          return false;
        },
        LINK_MS);
  };
  // N0BBB heard speaking v2.2 (an XID of its own to another station).
  tnc::Ax25Frame xid;
  std::string reason;
  ASSERT_TRUE(tnc::ax25_parse_address("N0BBB", &xid.source, &reason));
  ASSERT_TRUE(tnc::ax25_parse_address("N0ZZZ", &xid.destination, &reason));
  xid.set_command(true);
  xid.type = tnc::Ax25Type::XID;
  const std::string frame = tnc::kiss_data_frame(0, tnc::ax25_encode(xid));
  ASSERT_EQ(write(net.held_fd(2), frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  heard_until_quiet(net.held_fd(2));

  for (const char* version : {"2.0", "2.2"}) {
    SCOPED_TRACE(std::string("VERSION ") + version);
    t.send(keys::alt('0'));
    type(std::string("VERSION ") + version);
    ASSERT_TRUE(shows(std::string("VERSION was ") + (std::string_view(version) == "2.0" ? "2.2" : "2.0")))
        << t.screen_dump();
    type("C N0BBB");
    ASSERT_TRUE(shows("*** CONNECTED to N0BBB")) << t.screen_dump() << echo.error();
    type("a line");
    ASSERT_TRUE(shows("a line")) << t.screen_dump();
    type("\x03");
    type("D");
    ASSERT_TRUE(shows("*** DISCONNECTED")) << t.screen_dump();
    const auto heard = heard_until_quiet(net.held_fd(2));
    int sabm = 0, sabme = 0, xids = 0;
    for (const auto& [from, kind] : heard) {
      if (from != "N0AAA") continue;
      sabm += kind == tnc::Ax25Type::SABM;
      sabme += kind == tnc::Ax25Type::SABME;
      xids += kind == tnc::Ax25Type::XID;
    }
    if (std::string_view(version) == "2.0") {
      EXPECT_GE(sabm, 1);
      EXPECT_EQ(sabme, 0);
      EXPECT_EQ(xids, 0);
    } else {
      EXPECT_GE(sabme, 1) << "the listener hears a v2.2 call";
    }
    t.send(keys::alt('0'));
    ASSERT_TRUE(t.wait_until([&] { return t.row_text(20).find("N0BBB") == std::string::npos; }, LINK_MS))
        << t.screen_dump();
  }
}

TEST(KissModeOnTheAir, ConnectsOverTheDirewolfPairExchangesLinesAndDisconnects) {
  // At 1200 bit/s every frame takes about half a second: one scenario only.
  constexpr int AIR_MS = 60000;
  DirewolfPair pair({.pacer = AUDIO_PACER_BINARY, .echo = AGW_ECHO_BINARY});
  std::string why;
  ASSERT_TRUE(pair.start(&why)) << why;
  PelmorSession s;
  ASSERT_TRUE(s.start_session({.config = "FLOW NONE\nMYCALL " + std::string(pair.call()) + "\n",
                               .args = {"--kiss", "socket://127.0.0.1:" + std::to_string(pair.kiss_port())}}))
      << s.t().screen_dump();
  auto output = [&] {
    std::string text;
    for (int r = 0; r < OUTPUT_ROWS; ++r) text += s.t().row_text(r) + "\n";
    return text;
  };
  auto shows = [&](std::string_view text) {
    return s.t().wait_until([&] { return output().find(text) != std::string::npos; }, AIR_MS);
  };
  auto type = [&](std::string_view line) {
    s.t().send(line);
    s.t().send(keys::ENTER);
  };
  type("ECHO OFF");
  type("C " + std::string(pair.echo_call()));
  ASSERT_TRUE(shows("*** CONNECTED to " + std::string(pair.echo_call()))) << s.t().screen_dump() << pair.diagnostics();
  EXPECT_TRUE(pair.wait_for_echo_event("linked with " + std::string(pair.call()), AIR_MS)) << pair.diagnostics();
  std::string expect;
  for (std::string line : {"first line", "second, a little longer line", "third"}) {
    type(line);
    expect += line + "\n";
    ASSERT_TRUE(shows(expect)) << s.t().screen_dump() << pair.diagnostics();
  }
  type("\x03");
  type("D");
  ASSERT_TRUE(shows("*** DISCONNECTED")) << s.t().screen_dump() << pair.diagnostics();
  EXPECT_TRUE(pair.wait_for_echo_event("link with " + std::string(pair.call()) + " ended", AIR_MS))
      << pair.diagnostics();
}
}  // namespace
