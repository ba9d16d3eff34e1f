// YAPP with the real Pelmor in KISS mode over kissnetd's pty "ether": to and
// from the test kit's own YAPP station behind gensiot's AX.25 stack, and
// between two Pelmors; cancel from either end, and a resume after the link
// was cut at half. Over the direwolf pair: one 5 kB file on the air.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/direwolf_pair.h"
#include "tests/kiss_net.h"
#include "tests/pelmor_session.h"
#include "tests/piped_program.h"

namespace {
constexpr int LINK_MS = 30000;
constexpr int OUTPUT_ROWS = 20;

std::string every_byte(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return s;
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string gensio_accepter(const std::string& call, const std::string& slave) {
  return "ax25(laddr=" + call + "),conacc,kiss,serialdev," + slave + ",9600n81";
}

std::string gensio_caller(const std::string& call, const std::string& to, const std::string& slave) {
  return "ax25(laddr=" + call + ",addr=\"0," + to + "," + call + "\"),kiss,serialdev," + slave + ",9600n81";
}

// The kit's YAPP station: receive DIR or send FILE, options, over gensiot.
std::vector<std::string> peer(std::vector<std::string> words, const std::vector<std::string>& gensiot) {
  std::vector<std::string> argv = {YAPP_PEER_BINARY};
  argv.insert(argv.end(), words.begin(), words.end());
  argv.push_back("--");
  argv.push_back("gensiot");
  argv.insert(argv.end(), gensiot.begin(), gensiot.end());
  return argv;
}

class Yapp : public ::testing::Test {
 protected:
  // kissnetd's slaves: one for Pelmor, one for each program after it. A
  // slave nobody reads fills up, and kissnetd then loses frames for all.
  explicit Yapp(int slaves = 3) : net(slaves) {}
  // Its end, with everything it wrote read.
  static int ended(PipedProgram& p, int timeout_ms) {
    int code = p.wait_exit(timeout_ms);
    p.wait_for_output("\x01never", 200);
    return code;
  }
  // What piled up on a slave no program read: old frames, perhaps one cut
  // short, that a program opening it next would take for a broken stream.
  void drain(int n) {
    char buf[4096];
    while (read(net.held_fd(n), buf, sizeof buf) > 0) {
    }
  }
  void SetUp() override { ASSERT_TRUE(net.ready()) << net.log(); }
  bool start(PelmorSession& s, const std::string& device, const std::string& call, const std::string& config = "") {
    std::filesystem::create_directories(s.dir.file("in"));
    if (!s.start_session({.config = "FLOW NONE\nMYCALL " + call + "\nYAPPDIR in\n" + config, .args = {"--kiss", device}}))
      return false;
    // kissnetd's frames take no time on any air: the link's timers need not wait for it.
    type(s, "HBAUD 0");
    return s.t().wait_for_text("HBAUD was");
  }
  // Text without its blanks, so that a long line the window wrapped (at a
  // word or within one) reads whole.
  static std::string squeezed(std::string_view text) {
    std::string out;
    for (char c : text)
      if (c != ' ') out += c;
    return out;
  }
  static std::string output(PelmorSession& s) {
    std::string text;
    for (int r = 0; r < OUTPUT_ROWS; ++r) text += squeezed(s.t().row_text(r));
    return text;
  }
  // Waits until no row of the screen shows text: a notice has closed.
  static bool gone(PelmorSession& s, std::string_view text) {
    return s.t().wait_until(
        [&] {
          for (int r = 0; r < 25; ++r)
            if (s.t().row_text(r).find(text) != std::string::npos) return false;
          return true;
        },
        10000);
  }
  static bool shows(PelmorSession& s, std::string_view text, int timeout_ms = LINK_MS) {
    std::string wanted = squeezed(text);
    return s.t().wait_until([&] { return output(s).find(wanted) != std::string::npos; }, timeout_ms);
  }
  static void type(PelmorSession& s, std::string_view line) {
    s.t().send(line);
    s.t().send(keys::ENTER);
  }
  // ALT-U, the file's name, Enter.
  static void upload(PelmorSession& s, const std::string& name) {
    s.t().send(keys::alt('u'));
    ASSERT_TRUE(s.t().wait_for_text("Upload a file with YAPP")) << s.t().screen_dump();
    type(s, name);
  }
  static size_t count(PelmorSession& s, const std::string& text) {
    size_t n = 0;
    std::string out = output(s), wanted = squeezed(text);
    for (size_t at = 0; (at = out.find(wanted, at)) != std::string::npos; at += wanted.size()) ++n;
    return n;
  }
  // A new link: one more "*** CONNECTED" than before.
  static void connect(PelmorSession& s, const std::string& call) {
    std::string connected = "*** CONNECTED to " + call;
    size_t before = count(s, connected);
    type(s, "ECHO OFF");
    type(s, "C " + call);
    ASSERT_TRUE(s.t().wait_until([&] { return count(s, connected) > before; }, LINK_MS)) << s.t().screen_dump();
  }
  // A caller's connect: the notice closes with Enter.
  static void take_call(PelmorSession& s) {
    ASSERT_TRUE(s.t().wait_until([&] { return s.t().row_text(8).find("INCOMING CONNECT") != std::string::npos; },
                                 LINK_MS))
        << s.t().screen_dump();
    s.t().send(keys::ENTER);
  }

  KissNet net;
  PelmorSession s;
};

class YappTwoPelmors : public Yapp {
 protected:
  YappTwoPelmors() : Yapp(2) {}
};

TEST_F(Yapp, PelmorSendsEveryByteValueToTheKitsReceiverUnderYappC) {
  ASSERT_TRUE(start(s, net.slave(0), "N0AAA", "")) << s.t().screen_dump();
  ScratchDir rx;
  PipedProgram receiver(peer({"receive", rx.path()}, {"-a", gensio_accepter("N0BBB", net.slave(1))}));
  std::string content = every_byte(100000);
  write_file(s.dir.file("all.bin"), content);
  type(s, "PACLEN 200");
  connect(s, "N0BBB");
  upload(s, "all.bin");
  ASSERT_TRUE(s.t().wait_for_text("ESC to cancel", LINK_MS)) << s.t().screen_dump();
  // The notice comes with the far end's AT; the kit ends only after its link.
  ASSERT_TRUE(s.t().wait_for_text("YAPP: sent all.bin (100000 bytes) to N0BBB", 120000)) << s.t().screen_dump();
  ASSERT_EQ(ended(receiver, LINK_MS), 0) << receiver.output() << receiver.error() << s.t().screen_dump();
  EXPECT_NE(receiver.output().find("received all.bin 100000"), std::string::npos) << receiver.output();
  EXPECT_TRUE(read_file(rx.file("all.bin")) == content);
  // The packets as they went: SI, RR, HD, RT, data, EF, AF, ET, AT.
  const std::string& trace = receiver.error();
  EXPECT_EQ(trace.find("<SI\n>RR\n<HD\n>RT\n<DT "), 0u) << trace.substr(0, 200);
  EXPECT_NE(trace.find("<EF\n>AF\n<ET\n>AT\n"), std::string::npos) << trace.substr(trace.size() - 200);
}

TEST_F(Yapp, PlainYappToTheKitAndACancelWithEsc) {
  ASSERT_TRUE(start(s, net.slave(0), "N0AAA")) << s.t().screen_dump();
  ScratchDir rx;
  {
    PipedProgram receiver(peer({"receive", rx.path(), "--plain"}, {"-a", gensio_accepter("N0BBB", net.slave(1))}));
    write_file(s.dir.file("odd.bin"), every_byte(257));
    connect(s, "N0BBB");
    upload(s, "odd.bin");
    ASSERT_TRUE(s.t().wait_for_text("YAPP: sent odd.bin (257 bytes) to N0BBB", LINK_MS)) << s.t().screen_dump();
    ASSERT_TRUE(gone(s, "YAPP: sent")) << s.t().screen_dump();
    ASSERT_EQ(ended(receiver, LINK_MS), 0) << receiver.output() << receiver.error() << s.t().screen_dump();
    EXPECT_TRUE(read_file(rx.file("odd.bin")) == every_byte(257));
    EXPECT_NE(receiver.error().find(">RF\n"), std::string::npos) << receiver.output() << receiver.error();
  }
  ASSERT_TRUE(shows(s, "*** DISCONNECTED")) << s.t().screen_dump();
  // A big file at a small PACLEN, cancelled from the pop-up.
  drain(2);
  PipedProgram receiver(peer({"receive", rx.path()}, {"-a", gensio_accepter("N0BBB", net.slave(2))}));
  write_file(s.dir.file("big.bin"), every_byte(400000));
  type(s, "PACLEN 32");
  connect(s, "N0BBB");
  upload(s, "big.bin");
  ASSERT_TRUE(s.t().wait_for_text("ESC to cancel", LINK_MS)) << s.t().screen_dump();
  s.t().send(keys::ESC);
  ASSERT_TRUE(s.t().wait_for_text("YAPP: sending big.bin stopped after", LINK_MS)) << s.t().screen_dump();
  EXPECT_TRUE(s.t().wait_for_text("(cancelled) to N0BBB")) << s.t().screen_dump();
  ASSERT_NE(ended(receiver, LINK_MS), 0) << receiver.output() << s.t().screen_dump();
  EXPECT_NE(receiver.output().find("cancelled by the far end"), std::string::npos) << receiver.output();
  const std::string& trace = receiver.error();
  EXPECT_NE(trace.find("<CN cancelled\n>CA"), std::string::npos) << trace.substr(trace.size() > 300 ? trace.size() - 300 : 0);
}

TEST_F(Yapp, PelmorReceivesFromTheKitNamesMadeSafeAndTheKitsCancel) {
  ASSERT_TRUE(start(s, net.slave(0), "N0CALL")) << s.t().screen_dump();
  ScratchDir tx;
  write_file(tx.file("f"), every_byte(255));
  {
    PipedProgram sender(peer({"send", tx.file("f"), "--name", std::string("../up/x\x01y.txt")},
                             {gensio_caller("N0BBB", "N0CALL", net.slave(1))}));
    take_call(s);
    ASSERT_EQ(ended(sender, LINK_MS), 0) << sender.output() << sender.error() << s.t().screen_dump();
    ASSERT_TRUE(shows(s, "YAPP: received x_y.txt (255 bytes) from N0BBB")) << s.t().screen_dump();
    EXPECT_TRUE(read_file(s.dir.file("in/x_y.txt")) == every_byte(255));
    EXPECT_FALSE(std::filesystem::exists(s.dir.file("up")));
  }
  ASSERT_TRUE(shows(s, "*** DISCONNECTED")) << s.t().screen_dump();
  write_file(tx.file("g"), every_byte(50000));
  drain(2);
  PipedProgram sender(peer({"send", tx.file("g"), "--cancel-after", "5000"}, {gensio_caller("N0BBB", "N0CALL", net.slave(2))}));
  take_call(s);
  ASSERT_NE(ended(sender, LINK_MS), 0) << sender.output() << s.t().screen_dump();
  EXPECT_NE(sender.output().find("cancelled"), std::string::npos) << sender.output();
  ASSERT_TRUE(shows(s, "YAPP: g.part kept:")) << s.t().screen_dump();
  EXPECT_TRUE(shows(s, "(cancelled by the sender: test cancel) from N0BBB")) << s.t().screen_dump();
  EXPECT_FALSE(std::filesystem::exists(s.dir.file("in/g")));
}

// The kit's receiver kills its gensiot once half the file has come in: our
// link gives up on the vanished station, and the next send of the file
// resumes from what the kit kept.
TEST_F(Yapp, ACutLinkLeavesThePartAndTheNextSendResumesIt) {
  ASSERT_TRUE(start(s, net.slave(0), "N0AAA")) << s.t().screen_dump();
  type(s, "RETRY 2");
  type(s, "FRACK 1");
  ScratchDir rx;
  std::string content = every_byte(40000);
  write_file(s.dir.file("r.bin"), content);
  {
    PipedProgram receiver(
        peer({"receive", rx.path(), "--cut-after", "20000"}, {"-a", gensio_accepter("N0BBB", net.slave(1))}));
    connect(s, "N0BBB");
    upload(s, "r.bin");
    ASSERT_NE(ended(receiver, LINK_MS), 0) << receiver.output() << s.t().screen_dump();
    EXPECT_NE(receiver.output().find("cut"), std::string::npos) << receiver.output();
  }
  ASSERT_TRUE(s.t().wait_for_text("YAPP: sending r.bin stopped after", 90000)) << s.t().screen_dump();
  EXPECT_TRUE(s.t().wait_for_text("(the link was lost) to N0BBB")) << s.t().screen_dump();
  size_t have = std::filesystem::file_size(rx.file("r.bin.part"));
  EXPECT_GE(have, 20000u);
  EXPECT_LT(have, 40000u);
  EXPECT_EQ(read_file(rx.file("r.bin.part")), content.substr(0, have));
  ASSERT_TRUE(shows(s, "*** DISCONNECTED", 90000)) << s.t().screen_dump();
  ASSERT_TRUE(gone(s, "YAPP: sending")) << s.t().screen_dump();

  drain(2);
  PipedProgram receiver(peer({"receive", rx.path()}, {"-a", gensio_accepter("N0BBB", net.slave(2))}));
  connect(s, "N0BBB");
  upload(s, "r.bin");
  ASSERT_TRUE(s.t().wait_for_text("YAPP: sent r.bin (40000 bytes) to N0BBB", LINK_MS)) << s.t().screen_dump();
  ASSERT_EQ(ended(receiver, LINK_MS), 0) << receiver.output() << receiver.error();
  EXPECT_NE(receiver.output().find("received r.bin 40000 resumed " + std::to_string(have)), std::string::npos)
      << receiver.output();
  EXPECT_NE(receiver.error().find(">RE " + std::to_string(have) + "\n"), std::string::npos) << receiver.error().substr(0, 200);
  EXPECT_TRUE(read_file(rx.file("r.bin")) == content);
  EXPECT_FALSE(std::filesystem::exists(rx.file("r.bin.part")));
}

// The kit sending, killed with its gensiot once half the file is in our
// .part: our link finds the station gone, the part stays, and the kit's next
// offer (its header dated) is answered with RE and continued.
TEST_F(Yapp, PelmorResumesAPartItKeptWhenTheSenderWasCut) {
  ASSERT_TRUE(start(s, net.slave(0), "N0CALL")) << s.t().screen_dump();
  type(s, "CHECK 1");
  type(s, "RETRY 4");
  type(s, "FRACK 2");
  ScratchDir tx;
  std::string content = every_byte(100000);
  write_file(tx.file("h.bin"), content);
  {
    PipedProgram sender(peer({"send", tx.file("h.bin"), "--paclen", "32"}, {gensio_caller("N0BBB", "N0CALL", net.slave(1))}));
    take_call(s);
    const std::string part = s.dir.file("in/h.bin.part");
    ASSERT_TRUE(s.t().wait_until(
        [&] {
          std::error_code e;
          return std::filesystem::file_size(part, e) >= 50000 && !e;
        },
        LINK_MS))
        << s.t().screen_dump();
    kill(-sender.pid(), SIGKILL);
  }
  ASSERT_TRUE(shows(s, "YAPP: h.bin.part kept:", 60000)) << s.t().screen_dump();
  EXPECT_TRUE(shows(s, "bytes received (the link was lost) from N0BBB")) << s.t().screen_dump();
  size_t have = std::filesystem::file_size(s.dir.file("in/h.bin.part"));
  EXPECT_GE(have, 50000u);
  EXPECT_LT(have, 100000u);
  ASSERT_TRUE(shows(s, "*** DISCONNECTED", 60000)) << s.t().screen_dump();
  drain(2);
  PipedProgram sender(peer({"send", tx.file("h.bin")}, {gensio_caller("N0BBB", "N0CALL", net.slave(2))}));
  take_call(s);
  ASSERT_EQ(ended(sender, LINK_MS), 0) << sender.output() << sender.error() << s.t().screen_dump();
  EXPECT_NE(sender.output().find("sent h.bin 100000 resumed " + std::to_string(have)), std::string::npos)
      << sender.output();
  ASSERT_TRUE(shows(s, "YAPP: received h.bin (100000 bytes) from N0BBB")) << s.t().screen_dump();
  EXPECT_TRUE(read_file(s.dir.file("in/h.bin")) == content);
  EXPECT_FALSE(std::filesystem::exists(s.dir.file("in/h.bin.part")));
}

TEST_F(YappTwoPelmors, OneSendsTheOtherReceives) {
  PelmorSession b;
  ASSERT_TRUE(start(s, net.slave(0), "N0AAA")) << s.t().screen_dump();
  ASSERT_TRUE(start(b, net.slave(1), "N0BBB")) << b.t().screen_dump();
  write_file(s.dir.file("two.bin"), every_byte(20000));
  write_file(s.dir.file("empty"), "");
  connect(s, "N0BBB");
  take_call(b);
  // Both log the link's window, under the name offered for it.
  for (PelmorSession* p : {&s, &b}) {
    p->t().send(keys::alt('l'));
    ASSERT_TRUE(p->t().wait_for_text("Please enter the log filename")) << p->t().screen_dump();
    p->t().send(keys::ENTER);
    ASSERT_TRUE(p->t().wait_for_text(" Now logging to:")) << p->t().screen_dump();
    ASSERT_TRUE(gone(*p, " Now logging to:")) << p->t().screen_dump();
  }
  // The same name again is kept beside the first; an empty file is a file.
  for (std::string name : {"two.bin", "two.bin.1", "empty"}) {
    std::string file = name == "empty" ? "empty" : "two.bin";
    std::string size = name == "empty" ? "0" : "20000";
    upload(s, file);
    ASSERT_TRUE(s.t().wait_for_text("YAPP: sent " + file + " (" + size + " bytes) to N0BBB", LINK_MS))
        << s.t().screen_dump() << b.t().screen_dump();
    ASSERT_TRUE(shows(b, "YAPP: received " + name + " (" + size + " bytes) from N0AAA")) << b.t().screen_dump();
    ASSERT_TRUE(gone(s, "YAPP: sent")) << s.t().screen_dump();
  }
  EXPECT_TRUE(read_file(b.dir.file("in/two.bin")) == every_byte(20000));
  EXPECT_TRUE(read_file(b.dir.file("in/two.bin.1")) == every_byte(20000));
  EXPECT_TRUE(std::filesystem::exists(b.dir.file("in/empty")));
  // The log has the lines, each under its speaker's header, and none of the bytes.
  for (PelmorSession* p : {&s, &b}) {
    p->t().send(keys::alt('l'));
    ASSERT_TRUE(p->t().wait_for_text(" logging is OFF")) << p->t().screen_dump();
    ASSERT_TRUE(gone(*p, " logging is OFF")) << p->t().screen_dump();
  }
  std::string sent_log = read_file(s.dir.file("n0bbb.log")), got_log = read_file(b.dir.file("n0aaa.log"));
  size_t header = sent_log.find("And thus did N0AAA speak");
  ASSERT_NE(header, std::string::npos) << sent_log;
  EXPECT_GT(sent_log.find("YAPP: sent two.bin (20000 bytes) to N0BBB\r\n"), header) << sent_log;
  header = got_log.find("And thus did speak YOUR TNC");
  ASSERT_NE(header, std::string::npos) << got_log;
  EXPECT_GT(got_log.find("YAPP: received two.bin.1 (20000 bytes) from N0AAA\r\n"), header) << got_log;
  EXPECT_LT(sent_log.size() + got_log.size(), 2000u);
  // Text goes on as text afterwards.
  type(s, "still talking");
  EXPECT_TRUE(shows(b, "still talking")) << b.t().screen_dump();
}

}  // namespace

namespace {

// One 5 kB file over the direwolf pair, Pelmor on modem A, the kit's receiver
// behind modem B's KISS port: seconds of air time per frame, one scenario.
TEST(YappOnTheAir, FiveKilobytesOverTheDirewolfPair) {
  constexpr int AIR_MS = 240000;
  DirewolfPair pair({.pacer = AUDIO_PACER_BINARY, .echo = AGW_ECHO_BINARY});
  std::string why;
  ASSERT_TRUE(pair.start(&why)) << why;
  ScratchDir rx;
  PipedProgram receiver(
      peer({"receive", rx.path(), "--seconds", "300"},
           {"-a", "ax25(laddr=N0CCC),conacc,kiss,tcp,127.0.0.1," + std::to_string(pair.far_kiss_port())}));
  PelmorSession s;
  ASSERT_TRUE(s.start_session({.config = "FLOW NONE\nMYCALL " + std::string(pair.call()) + "\n",
                               .args = {"--kiss", "socket://127.0.0.1:" + std::to_string(pair.kiss_port())}}))
      << s.t().screen_dump();
  std::string content = every_byte(5000);
  write_file(s.dir.file("air.bin"), content);
  auto type = [&](std::string_view line) {
    s.t().send(line);
    s.t().send(keys::ENTER);
  };
  type("ECHO OFF");
  type("C N0CCC");
  ASSERT_TRUE(s.t().wait_for_text("*** CONNECTED to N0CCC", AIR_MS)) << s.t().screen_dump() << pair.diagnostics();
  s.t().send(keys::alt('u'));
  ASSERT_TRUE(s.t().wait_for_text("Upload a file with YAPP")) << s.t().screen_dump();
  type("air.bin");
  ASSERT_TRUE(s.t().wait_for_text("ESC to cancel", AIR_MS)) << s.t().screen_dump();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(s.t().wait_for_text("YAPP: sent air.bin (5000 bytes) to N0CCC", AIR_MS))
      << s.t().screen_dump() << pair.diagnostics() << receiver.error();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // The rate on the air, for the record: at 1200 bit/s the channel's limit is 150 bytes/s.
  ::testing::Test::RecordProperty("yapp_bytes_per_second", static_cast<int>(5000 / seconds));
  std::fprintf(stderr, "YAPP on the air: 5000 bytes in %.1f s, %.0f bytes/s\n", seconds, 5000 / seconds);
  ASSERT_EQ(receiver.wait_exit(AIR_MS), 0) << receiver.output() << receiver.error() << pair.diagnostics();
  EXPECT_TRUE(read_file(rx.file("air.bin")) == content);
}

}  // namespace
