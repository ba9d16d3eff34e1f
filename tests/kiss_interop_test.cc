// Our station against AX.25 stacks that others wrote, over kissnetd's KISS
// "ether" between two ptys: gensiot's echo station and gensiot as a caller.
// Each test starts its own kissnetd, holds both slaves open for the whole test
// (a slave closed and opened again takes kissnetd half a minute to take back),
// and runs the station in a poll loop as the main loop would.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/kiss_net.h"
#include "tests/pty_kit.h"
#include "tnc/ax25_frame.h"
#include "tnc/kiss.h"
#include "tnc/monitor_line.h"
#include "tnc/station.h"

namespace {

// A peer program with its stdin and stdout on pipes; killed and reaped at the end.
struct Child {
  Child(std::vector<std::string> args) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    ExecArgs exec(std::move(args), {}, false);
    pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
      exec.exec("");
    }
    close(in[0]);
    close(out[1]);
    stdin_fd = in[1];
    stdout_fd = out[0];
    fcntl(stdout_fd, F_SETFL, O_NONBLOCK);
  }
  ~Child() {
    // Not SIGTERM: gensiot would first try to end its link, for N2 times T1.
    kill_now(SIGKILL);
    if (stdin_fd >= 0) close(stdin_fd);
    if (stdout_fd >= 0) close(stdout_fd);
  }
  void kill_now(int sig) {
    if (pid <= 0) return;
    kill(pid, sig);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  void close_stdin() {
    if (stdin_fd >= 0) close(stdin_fd);
    stdin_fd = -1;
  }
  // What it wrote since the last call.
  std::string read_some() {
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(stdout_fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    output += got;
    return got;
  }
  pid_t pid = -1;
  int stdin_fd = -1, stdout_fd = -1;
  std::string output;
};

// The station on our slave, with a shim that may drop frames either way.
struct Rig {
  using Drop = std::function<bool(bool outgoing, const tnc::Ax25Frame&)>;

  explicit Rig(KissNet& net, std::string mycall = "N0CALL") : net(net), station(mono_ms(), options(mycall)) {}
  static tnc::StationOptions options(const std::string& call) {
    tnc::StationOptions o;
    o.mycall = call;
    return o;
  }

  void type(std::string_view text) {
    station.terminal_input(text, mono_ms());
    flush();
  }

  // Runs the loop until the condition holds or the deadline passes.
  bool run_until(const std::function<bool()>& done, int64_t ms, Child* peer = nullptr) {
    int64_t deadline = mono_ms() + ms;
    while (!done()) {
      int64_t now = mono_ms();
      if (now >= deadline) return false;
      int64_t wait = std::min<int64_t>(deadline - now, 100);
      int64_t due = station.next_deadline();
      if (due >= 0) wait = std::clamp<int64_t>(due - now, 0, wait);
      pollfd fds[2] = {{net.held_fd(1), POLLIN, 0}, {peer ? peer->stdout_fd : -1, POLLIN, 0}};
      poll(fds, 2, static_cast<int>(wait));
      char buf[4096];
      ssize_t n;
      while ((n = read(net.held_fd(1), buf, sizeof buf)) > 0) shim_in(std::string_view(buf, static_cast<size_t>(n)));
      if (peer) peer->read_some();
      station.serve_timers(mono_ms());
      flush();
    }
    return true;
  }

  void shim_in(std::string_view bytes) {
    incoming.feed(bytes);
    for (tnc::KissFrame f; incoming.take(&f);) {
      if (dropped_frame(false, f.payload)) continue;
      station.modem_input(tnc::kiss_data_frame(f.port, f.payload), mono_ms());
    }
    flush();
  }

  // KISS_TRACE=1 prints every frame through the shim, to stderr.
  bool dropped_frame(bool outgoing, const std::string& payload) {
    tnc::Ax25Frame frame;
    std::string reason;
    bool m128 = station.link().modulo128();
    if (!tnc::ax25_decode(payload, m128, &frame, &reason)) return false;
    if (getenv("KISS_TRACE"))
      fprintf(stderr, "%6lld %s %s", static_cast<long long>(mono_ms() % 1000000), outgoing ? ">>" : "<<",
              tnc::monitor_line(frame).c_str());
    if (!drop || !drop(outgoing, frame)) return false;
    ++drops;
    return true;
  }

  void flush() {
    screen += station.take_terminal_output();
    std::string bytes = station.take_modem_output();
    if (bytes.empty()) return;
    {
      outgoing.feed(bytes);
      bytes.clear();
      for (tnc::KissFrame f; outgoing.take(&f);)
        if (!dropped_frame(true, f.payload)) bytes += tnc::kiss_data_frame(f.port, f.payload);
    }
    for (size_t at = 0; at < bytes.size();) {
      ssize_t n = write(net.held_fd(1), bytes.data() + at, bytes.size() - at);
      if (n > 0) at += static_cast<size_t>(n);
      else if (errno == EAGAIN) {
        pollfd p{net.held_fd(1), POLLOUT, 0};
        poll(&p, 1, 100);
      } else {
        break;
      }
    }
  }

  bool seen(std::string_view text) const { return screen.find(text) != std::string::npos; }

  KissNet& net;
  tnc::Station station;
  std::string screen;
  Drop drop;
  int drops = 0;
  tnc::KissDecoder incoming, outgoing;
};

std::vector<std::string> echo_station(const KissNet& net) {
  return {"gensiot", "-i", "echo", "--server", "-a",
          "ax25(laddr=N0BBB),conacc,kiss,serialdev," + net.slave(0) + ",9600n81"};
}

constexpr int64_t LONG = 30000;

TEST(KissInterop, ConnectsToGensioEchoStationAndGetsLinesBackInOrder) {
  KissNet net;
  ASSERT_TRUE(net.ready()) << net.log();
  Child echo(echo_station(net));
  Rig rig(net);
  rig.type("frack 1\r");
  rig.type("echo off\r");  // what comes back is then the echo station's alone
  rig.type("c N0BBB\r");
  ASSERT_TRUE(rig.run_until([&] { return rig.seen("*** CONNECTED to N0BBB"); }, LONG)) << rig.screen;
  EXPECT_EQ(rig.screen.find('\a'), std::string::npos);
  std::string expect;
  for (int i = 1; i <= 5; ++i) {
    std::string text = "line " + std::to_string(i) + " of five";
    rig.type(text + "\r");
    expect += text + "\r\n";
  }
  ASSERT_TRUE(rig.run_until([&] { return rig.screen.find(expect) != std::string::npos; }, LONG)) << rig.screen;
  rig.type("\x03");
  rig.type("d\r");
  ASSERT_TRUE(rig.run_until([&] { return rig.seen("*** DISCONNECTED"); }, LONG)) << rig.screen;
  EXPECT_TRUE(rig.station.link().idle());
}

TEST(KissInterop, EchoStationGoneMidLinkEndsInRetryCountExceeded) {
  KissNet net;
  ASSERT_TRUE(net.ready()) << net.log();
  Child echo(echo_station(net));
  Rig rig(net);
  rig.type("retry 3\r");
  rig.type("frack 1\r");
  rig.type("c N0BBB\r");
  ASSERT_TRUE(rig.run_until([&] { return rig.seen("*** CONNECTED to N0BBB"); }, LONG)) << rig.screen;
  rig.type("still there?\r");
  ASSERT_TRUE(rig.run_until([&] { return rig.screen.find("still there?\r\nstill there?\r\n") != std::string::npos; },
                            LONG))
      << rig.screen;
  echo.kill_now(SIGKILL);
  rig.type("anyone?\r");
  ASSERT_TRUE(rig.run_until([&] { return rig.seen("*** retry count exceeded"); }, 120000)) << rig.screen;
  EXPECT_TRUE(rig.seen("*** retry count exceeded\r\n*** DISCONNECTED\r\ncmd:"));
  EXPECT_TRUE(rig.station.link().idle());
}

TEST(KissInterop, GensioCallsUsTextFlowsBothWaysAndItHangsUp) {
  KissNet net;
  ASSERT_TRUE(net.ready()) << net.log();
  Rig rig(net, "N0CALL");
  Child caller({"gensiot", "ax25(laddr=N0AAA,addr=\"0,N0CALL,N0AAA\"),kiss,serialdev," + net.slave(0) + ",9600n81"});
  ASSERT_TRUE(rig.run_until([&] { return rig.seen("*** CONNECTED to N0AAA"); }, LONG, &caller))
      << rig.screen << caller.output;
  EXPECT_TRUE(rig.seen("\a*** CONNECTED to N0AAA\r\n"));
  EXPECT_TRUE(rig.station.converse());
  rig.type("hello gensio\r");
  ASSERT_TRUE(rig.run_until([&] { return caller.output.find("hello gensio") != std::string::npos; }, LONG, &caller))
      << caller.output;
  std::string from_far = "hello pelmor\r";
  ASSERT_EQ(write(caller.stdin_fd, from_far.data(), from_far.size()), static_cast<ssize_t>(from_far.size()));
  ASSERT_TRUE(rig.run_until([&] { return rig.seen("hello pelmor\r\n"); }, LONG, &caller)) << rig.screen;
  caller.close_stdin();  // gensiot ends its side when its input does
  ASSERT_TRUE(rig.run_until([&] { return rig.seen("*** DISCONNECTED"); }, LONG, &caller)) << rig.screen;
  EXPECT_TRUE(rig.station.link().idle());
}

TEST(KissInterop, KilobytesBothWaysWithMaxframe7AndALostFrameArriveWhole) {
  KissNet net;
  ASSERT_TRUE(net.ready()) << net.log();
  Child echo(echo_station(net));
  Rig rig(net);
  int out_i = 0, in_i = 0;
  rig.drop = [&](bool outgoing, const tnc::Ax25Frame& f) {
    if (f.type != tnc::Ax25Type::I) return false;
    return outgoing ? ++out_i == 9 : ++in_i == 14;  // one of ours lost, then one of its
  };
  rig.type("maxframe 7\r");
  rig.type("paclen 128\r");
  rig.type("frack 1\r");
  rig.type("echo off\r");
  rig.type("c N0BBB\r");
  ASSERT_TRUE(rig.run_until([&] { return rig.seen("*** CONNECTED to N0BBB"); }, LONG)) << rig.screen;
  size_t start = rig.screen.size();
  std::string expect;
  for (int i = 0; i < 80; ++i) {
    std::string text = "line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog 0123456789";
    rig.type(text + "\r");
    expect += text + "\r\n";
  }
  ASSERT_GT(expect.size(), 5000u);
  ASSERT_TRUE(rig.run_until([&] { return rig.screen.size() >= start + expect.size(); }, 120000)) << rig.screen;
  EXPECT_EQ(rig.screen.substr(start), expect);
  EXPECT_EQ(rig.drops, 2);
  rig.type("\x03");
  rig.type("d\r");
  ASSERT_TRUE(rig.run_until([&] { return rig.seen("*** DISCONNECTED"); }, LONG)) << rig.screen;
}

}  // namespace

namespace {

TEST(KissInterop, AStationHeardSpeakingV22IsCalledWithSabmeAtModulo128) {
  KissNet net;
  ASSERT_TRUE(net.ready()) << net.log();
  Rig rig(net, "N0CALL");
  {
    // N0BBB calls us first, with SABME: from then on we know it speaks v2.2.
    Child caller({"gensiot", "ax25(laddr=N0BBB,addr=\"0,N0CALL,N0BBB\"),kiss,serialdev," + net.slave(0) + ",9600n81"});
    ASSERT_TRUE(rig.run_until([&] { return rig.seen("*** CONNECTED to N0BBB"); }, LONG, &caller)) << rig.screen;
    caller.close_stdin();
    ASSERT_TRUE(rig.run_until([&] { return rig.seen("*** DISCONNECTED"); }, LONG, &caller)) << rig.screen;
  }
  Child echo(echo_station(net));
  bool sabme = false;
  rig.drop = [&](bool outgoing, const tnc::Ax25Frame& f) {
    if (outgoing && f.type == tnc::Ax25Type::SABME) sabme = true;
    return false;
  };
  rig.type("echo off\r");
  rig.type("frack 1\r");
  rig.screen.clear();
  rig.type("c N0BBB\r");
  ASSERT_TRUE(rig.run_until([&] { return rig.seen("*** CONNECTED to N0BBB"); }, LONG)) << rig.screen;
  EXPECT_TRUE(sabme);
  EXPECT_TRUE(rig.station.link().modulo128());
  std::string expect;
  for (int i = 0; i < 12; ++i) {
    std::string text = "modulo 128 line " + std::to_string(i);
    rig.type(text + "\r");
    expect += text + "\r\n";
  }
  ASSERT_TRUE(rig.run_until([&] { return rig.seen(expect); }, LONG)) << rig.screen;
  rig.type("\x03");
  rig.type("d\r");
  ASSERT_TRUE(rig.run_until([&] { return rig.seen("*** DISCONNECTED"); }, LONG)) << rig.screen;
}

}  // namespace

namespace {

TEST(KissInterop, Version20CallsAV22StationWithSabmAndSendsNoXid) {
  KissNet net;
  ASSERT_TRUE(net.ready()) << net.log();
  Rig rig(net, "N0CALL");
  rig.type("version 2.0\r");
  bool sabme_or_xid = false, frmr = false;
  rig.drop = [&](bool outgoing, const tnc::Ax25Frame& f) {
    if (outgoing && (f.type == tnc::Ax25Type::SABME || f.type == tnc::Ax25Type::XID)) sabme_or_xid = true;
    if (outgoing && f.type == tnc::Ax25Type::FRMR) frmr = true;
    return false;
  };
  {
    // A v2.2 caller's SABME is refused as a 2.0 station refuses it; it calls again with SABM.
    Child caller({"gensiot", "ax25(laddr=N0BBB,addr=\"0,N0CALL,N0BBB\"),kiss,serialdev," + net.slave(0) + ",9600n81"});
    ASSERT_TRUE(rig.run_until([&] { return rig.seen("*** CONNECTED to N0BBB"); }, LONG, &caller)) << rig.screen;
    EXPECT_FALSE(rig.station.link().modulo128());
    caller.close_stdin();
    ASSERT_TRUE(rig.run_until([&] { return rig.seen("*** DISCONNECTED"); }, LONG, &caller)) << rig.screen;
  }
  EXPECT_TRUE(frmr);
  Child echo(echo_station(net));
  rig.type("echo off\r");
  rig.screen.clear();
  rig.type("c N0BBB\r");
  ASSERT_TRUE(rig.run_until([&] { return rig.seen("*** CONNECTED to N0BBB"); }, LONG)) << rig.screen;
  EXPECT_FALSE(rig.station.link().modulo128());
  rig.type("at modulo 8\r");
  ASSERT_TRUE(rig.run_until([&] { return rig.seen("at modulo 8\r\n"); }, LONG)) << rig.screen;
  rig.type("\x03");
  rig.type("d\r");
  ASSERT_TRUE(rig.run_until([&] { return rig.seen("*** DISCONNECTED"); }, LONG)) << rig.screen;
  EXPECT_FALSE(sabme_or_xid);
}

}  // namespace

namespace {

TEST(KissInterop, TwoGensioCallersAtOnceEachOnAStreamOfItsOwn) {
  KissNet net(3);
  ASSERT_TRUE(net.ready()) << net.log();
  Rig rig(net, "N0CALL");
  rig.station.terminal_input(0, "echo off\r", mono_ms());  // the windows open: each stream types alone
  rig.flush();
  Child bbb({"gensiot", "ax25(laddr=N0BBB,addr=\"0,N0CALL,N0BBB\"),kiss,serialdev," + net.slave(0) + ",9600n81"});
  Child ccc({"gensiot", "ax25(laddr=N0CCC,addr=\"0,N0CALL,N0CCC\"),kiss,serialdev," + net.slave(2) + ",9600n81"});
  auto both_read = [&] {
    bbb.read_some();
    ccc.read_some();
    return true;
  };
  ASSERT_TRUE(rig.run_until([&] { return both_read() && rig.station.stream_link(1).state() == tnc::LinkState::Connected &&
                                         rig.station.stream_link(2).state() == tnc::LinkState::Connected; },
                            LONG))
      << rig.screen;
  int b = rig.station.stream_link(1).peer().text() == "N0BBB" ? 1 : 2;
  int c = 3 - b;
  EXPECT_EQ(rig.station.stream_link(c).peer().text(), "N0CCC");
  EXPECT_FALSE(rig.seen("busy"));
  rig.station.terminal_input(b, "for bbb only\r", mono_ms());
  rig.station.terminal_input(c, "for ccc only\r", mono_ms());
  rig.flush();
  ASSERT_TRUE(rig.run_until([&] { return both_read() && bbb.output.find("for bbb only") != std::string::npos &&
                                         ccc.output.find("for ccc only") != std::string::npos; },
                            LONG))
      << bbb.output << "\n" << ccc.output;
  EXPECT_EQ(bbb.output.find("for ccc"), std::string::npos) << bbb.output;
  EXPECT_EQ(ccc.output.find("for bbb"), std::string::npos) << ccc.output;
  bbb.close_stdin();
  ccc.close_stdin();
  ASSERT_TRUE(rig.run_until([&] { return both_read() && rig.station.all_links_down(); }, LONG)) << rig.screen;
  EXPECT_TRUE(rig.seen("*** DISCONNECTED"));
}

}  // namespace
