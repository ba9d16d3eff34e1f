// The capture (--capture FILE, CAPTURE FILE): Pelmor's own TNC over kissnetd
// with gensiot's echo station, every frame of a connect, a few lines and a
// disconnect in the pcap file, read back by tshark and set against what a
// listener of the test's own heard on the same ether.
#include <poll.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/kiss_net.h"
#include "tests/pelmor_session.h"
#include "tests/piped_program.h"
#include "tnc/kiss.h"

namespace {
constexpr int LINK_MS = 30000;

bool tshark_installed() { return system("command -v tshark >/dev/null 2>&1") == 0; }

// A call as Wireshark writes it: the six characters without blanks, "-SSID" when not 0.
std::string call_at(const std::string& frame, size_t at) {
  std::string call;
  for (size_t i = 0; i < 6; ++i)
    if (char c = static_cast<char>(static_cast<uint8_t>(frame[at + i]) >> 1); c != ' ') call += c;
  const int ssid = (static_cast<uint8_t>(frame[at + 6]) >> 1) & 0x0F;
  return ssid ? call + "-" + std::to_string(ssid) : call;
}

struct Heard {
  std::string source, destination;
  int control = -1;  // the first control byte
};

// The frames as the listener heard them.
std::vector<Heard> heard_of(const std::string& kiss) {
  tnc::KissDecoder decoder;
  decoder.feed(kiss);
  std::vector<Heard> out;
  for (tnc::KissFrame f; decoder.take(&f);) {
    size_t at = 0;
    while (at + 7 <= f.payload.size() && !(static_cast<uint8_t>(f.payload[at + 6]) & 1)) at += 7;
    if (at + 7 >= f.payload.size()) continue;
    out.push_back({call_at(f.payload, 7), call_at(f.payload, 0), static_cast<uint8_t>(f.payload[at + 7])});
  }
  return out;
}

// tshark's fields, one frame a line: source, destination, control.
std::vector<Heard> tshark_read(const std::string& path, std::string* printed) {
  PipedProgram tshark({"tshark", "-r", path, "-T", "fields", "-e", "_ws.col.Source", "-e", "_ws.col.Destination", "-e",
                       "ax25.ctl"});
  tshark.wait_exit(30000);
  *printed = tshark.output();
  std::vector<Heard> out;
  std::istringstream lines(tshark.output());
  for (std::string line; std::getline(lines, line);) {
    Heard h;
    std::istringstream fields(line);
    std::string control;
    std::getline(fields, h.source, '\t');
    std::getline(fields, h.destination, '\t');
    std::getline(fields, control, '\t');
    h.control = control.empty() ? -1 : static_cast<int>(std::stoul(control, nullptr, 0) & 0xFF);
    out.push_back(h);
  }
  return out;
}

TEST(Capture, EveryFrameOfALinkWithGensiotInOrderAsTsharkReadsIt) {
  if (!tshark_installed()) GTEST_SKIP() << "tshark is not installed (scripts/setup installs it)";
  KissNet net(3);
  ASSERT_TRUE(net.ready()) << net.log();
  PipedProgram echo({"gensiot", "-i", "echo", "--server", "-a",
                     "ax25(laddr=N0BBB),conacc,kiss,serialdev," + net.slave(0) + ",9600n81"});
  PelmorSession s;
  ASSERT_TRUE(s.start_session(
      {.config = "FLOW NONE\nMYCALL N0AAA\n", .args = {"--kiss", net.slave(1), "--capture", "link.pcap"}}));
  TerminalUnderTest& t = s.t();
  auto type = [&](std::string_view line) {
    t.send(line);
    t.send(keys::ENTER);
  };
  type("ECHO OFF");
  type("C N0BBB");
  ASSERT_TRUE(t.wait_for_text("*** CONNECTED to N0BBB", LINK_MS)) << t.screen_dump() << echo.error();
  for (int i = 1; i <= 3; ++i) type("line " + std::to_string(i) + " to capture");
  ASSERT_TRUE(t.wait_for_text("line 3 to capture", LINK_MS)) << t.screen_dump();
  type("\x03");
  type("D");
  ASSERT_TRUE(t.wait_for_text("*** DISCONNECTED", LINK_MS)) << t.screen_dump();
  EXPECT_EQ(s.exit_program(), 0);
  // What the ether carried, as our listener on the third slave took it: read
  // once Pelmor has ended, so that nothing it captured comes after.
  std::string kiss;
  for (int quiet = 0; quiet < 20;) {
    pollfd p{net.held_fd(2), POLLIN, 0};
    char buf[4096];
    ssize_t n = poll(&p, 1, 25) > 0 ? read(net.held_fd(2), buf, sizeof buf) : 0;
    if (n > 0) {
      kiss.append(buf, static_cast<size_t>(n));
      quiet = 0;
    } else {
      ++quiet;
    }
  }

  const std::vector<Heard> on_air = heard_of(kiss);
  std::string printed;
  const std::vector<Heard> captured = tshark_read(s.dir.path() + "/link.pcap", &printed);
  ASSERT_GE(on_air.size(), 7u) << "SABM(E), UA, three I frames, the echo, DISC, UA at the least";
  ASSERT_EQ(captured.size(), on_air.size()) << "tshark printed:\n" << printed;
  // Each station's frames in the order it sent them. A frame of ours and one
  // of the echo station's that cross may stand either way round: ours is
  // captured as it goes to the modem, theirs as it comes from it.
  for (const char* station : {"N0AAA", "N0BBB"}) {
    SCOPED_TRACE(std::string(station) + "'s frames; tshark printed:\n" + printed);
    auto of = [&](const std::vector<Heard>& all) {
      std::vector<std::pair<std::string, int>> out;
      for (const Heard& h : all)
        if (h.source == station) out.emplace_back(h.destination, h.control);
      return out;
    };
    EXPECT_EQ(of(captured), of(on_air));
  }
  // The link's own frames, named: it was ours to the echo station and back.
  EXPECT_EQ(captured.front().source, "N0AAA");
  EXPECT_EQ(captured.front().destination, "N0BBB");
  EXPECT_EQ(captured.front().control & ~0x50, 0x2F) << "SABM or SABME first";
  EXPECT_EQ(captured[1].source, "N0BBB");
  EXPECT_EQ(captured[1].control & ~0x10, 0x63) << "UA";
}

// A capture that cannot be made is told, and the session goes on.
TEST(Capture, AFileThatCannotBeMadeIsToldAndPelmorGoesOn) {
  PelmorSession s;
  ASSERT_TRUE(s.start_session({.config = "TNC KISS\nFLOW NONE\nCAPTURE no/such/dir/link.pcap\n"}));
  EXPECT_TRUE(s.t().wait_for_text("ERROR OPENING CAPTURE FILE:", 5000)) << s.t().screen_dump();
  EXPECT_TRUE(s.t().wait_for_text("no/such/dir/link.pcap")) << s.t().screen_dump();
  EXPECT_TRUE(s.t().wait_for_text("No such file or directory")) << s.t().screen_dump();
  EXPECT_TRUE(s.t().wait_for_text("Pelmor Version"));
  EXPECT_EQ(s.exit_program(), 0);
}
}  // namespace
