// Our own TNC goes on whatever the screen shows: a link to a station that
// gives up after two short retries lives through every pop-up, prompt,
// viewer, form, sound and child program, and what the station sent meanwhile
// shows afterwards; a flood meets RNR while a pop-up stands; every ending
// sends DISC. Over kissnetd, with a third slave listening to the air.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/kiss_net.h"
#include "tests/pelmor_session.h"
#include "tests/piped_program.h"
#include "tnc/ax25_frame.h"
#include "tnc/kiss.h"

namespace {
constexpr int LINK_MS = 20000;
constexpr int OUTPUT_ROWS = 20;
// How long each modal state stands. The station gives up after about a second
// and a half without an answer, so three seconds show a TNC left unserved.
constexpr int HOLD_MS = 3000;
// gensiot's AX.25 as a station that gives up soon: T1 from a 200 ms round
// trip, two retries.
constexpr const char* IMPATIENT = "retries=2,srt=200";

// What the listening slave hears: each frame's source, type, N(R) and P/F.
class AirListener {
 public:
  explicit AirListener(int fd) : fd_(fd), thread_([this] { run(); }) {}
  ~AirListener() {
    stop_ = true;
    thread_.join();
  }
  struct Heard {
    std::string source;
    tnc::Ax25Type type;
    int nr;
    bool pf;
    int64_t ms;
  };
  std::vector<Heard> heard() {
    std::lock_guard lock(mutex_);
    return heard_;
  }
  // The first frame of type from source heard at index from on, or -1.
  int find(std::string_view source, tnc::Ax25Type type, size_t from = 0) {
    auto h = heard();
    for (size_t i = from; i < h.size(); ++i)
      if (h[i].source == source && h[i].type == type) return static_cast<int>(i);
    return -1;
  }
  size_t count() {
    std::lock_guard lock(mutex_);
    return heard_.size();
  }

 private:
  void run() {
    tnc::KissDecoder decoder;
    bool modulo128 = false;  // once a SABME has been heard, the link's frames have two control bytes
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      poll(&p, 1, 20);
      char buf[4096];
      for (ssize_t n; (n = read(fd_, buf, sizeof buf)) > 0;) decoder.feed(std::string_view(buf, static_cast<size_t>(n)));
      for (tnc::KissFrame f; decoder.take(&f);) {
        tnc::Ax25Frame frame;
        std::string reason;
        if (!tnc::ax25_decode(f.payload, modulo128, &frame, &reason)) continue;
        if (frame.type == tnc::Ax25Type::SABME) modulo128 = true;
        if (frame.type == tnc::Ax25Type::SABM) modulo128 = false;
        const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
        std::lock_guard lock(mutex_);
        heard_.push_back({frame.source.text(), frame.type, frame.nr, frame.poll_final, ms});
      }
    }
  }
  int fd_;
  std::mutex mutex_;
  std::vector<Heard> heard_;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void hold(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class TncServed : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(net.ready()) << net.log();
    air = std::make_unique<AirListener>(net.held_fd(2));
  }
  bool start(const std::string& call = "N0AAA", const std::string& config = "") {
    return s.start_session({.config = "FLOW NONE\nMYCALL " + call + "\n" + config, .args = {"--kiss", net.slave(1)}});
  }
  TerminalUnderTest& t() { return s.t(); }
  // The frames heard, for a failure's message.
  std::string air_summary() {
    std::string text;
    for (const AirListener::Heard& h : air->heard())
      text += h.source + ":" + std::to_string(static_cast<int>(h.type)) + "/" + std::to_string(h.nr) + " ";
    return text;
  }
  std::string output() {
    std::string text;
    for (int r = 0; r < OUTPUT_ROWS; ++r) text += t().row_text(r) + "\n";
    return text;
  }
  std::string screen() {
    std::string text;
    for (int r = 0; r < 25; ++r) text += t().row_text(r) + "\n";
    return text;
  }
  bool shows(std::string_view text, int timeout_ms = LINK_MS) {
    return t().wait_until([&] { return output().find(text) != std::string::npos; }, timeout_ms);
  }
  // "<Up>" is the cursor key, in whatever mode the program has set.
  void send_key(const std::string& k) {
    if (k == "<Up>")
      t().press(Key::Up);
    else
      t().send(k);
  }
  void type(std::string_view line) {
    t().send(line);
    t().send(keys::ENTER);
  }
  // gensiot's echo station as N0BBB, impatient, and our link to it.
  void link_to_echo_station() {
    echo = std::make_unique<PipedProgram>(std::vector<std::string>{
        "gensiot", "-i", "echo", "--server", "-a",
        std::string("ax25(laddr=N0BBB,") + IMPATIENT + "),conacc,kiss,serialdev," + net.slave(0) + ",9600n81"});
    ASSERT_TRUE(start()) << t().screen_dump();
    type("ECHO OFF");  // what comes back is then the echo station's alone
    type("C N0BBB");
    ASSERT_TRUE(shows("*** CONNECTED to N0BBB")) << t().screen_dump() << echo->error();
  }
  // The link still carries text both ways, and never went down.
  void link_lives(std::string_view sent_before) {
    EXPECT_TRUE(shows(sent_before)) << "what the station sent meanwhile\n" << t().screen_dump();
    hold(500);  // a closing ESC must not take the next key for an ALT key
    type("after the wait");
    EXPECT_TRUE(shows("after the wait\n")) << t().screen_dump();
    EXPECT_EQ(output().find("*** DISCONNECTED"), std::string::npos) << t().screen_dump();
    EXPECT_EQ(output().find("retry count exceeded"), std::string::npos) << t().screen_dump();
  }

  KissNet net{3};
  std::unique_ptr<AirListener> air;
  PelmorSession s;
  std::unique_ptr<PipedProgram> echo;
};

// One modal state: the keys that open it, a text that shows it stands, the
// keys that close it, and a text of it that is gone once it has closed.
struct Modal {
  const char* name;
  std::vector<std::string> open;
  const char* shows;
  std::vector<std::string> close;
};

std::string modal_name(const ::testing::TestParamInfo<Modal>& info) { return info.param.name; }
void PrintTo(const Modal& m, std::ostream* os) { *os << m.name; }

class EveryModal : public TncServed, public ::testing::WithParamInterface<Modal> {};

TEST_P(EveryModal, TheLinkLivesThroughItAndWhatCameMeanwhileShowsAfterwards) {
  const Modal& m = GetParam();
  link_to_echo_station();
  // The line goes out and the modal opens at once: the echo comes while it stands.
  t().send("before the wait");
  t().send(keys::ENTER);
  for (size_t i = 0; i < m.open.size(); ++i) {
    if (i > 0) hold(500);
    send_key(m.open[i]);
  }
  ASSERT_TRUE(t().wait_for_text(m.shows, 5000)) << m.name << "\n" << t().screen_dump();
  const size_t heard_before = air->count();
  hold(HOLD_MS);
  EXPECT_GE(air->find("N0AAA", tnc::Ax25Type::RR), 0) << "the echo acknowledged while " << m.name << " stood";
  EXPECT_EQ(air->find("N0BBB", tnc::Ax25Type::DISC, heard_before), -1) << "the station gave up";
  for (size_t i = 0; i < m.close.size(); ++i) {
    // A lone ESC is a key only after a pause: the next key must not make it an ALT key.
    if (i > 0) hold(500);
    send_key(m.close[i]);
  }
  ASSERT_TRUE(t().wait_until([&] { return screen().find(m.shows) == std::string::npos; }, 5000))
      << m.name << " did not close\n" << t().screen_dump();
  link_lives("before the wait\n");
}

const std::string ESC(keys::ESC);
const std::string ENTER(keys::ENTER);

INSTANTIATE_TEST_SUITE_P(
    Modals, EveryModal,
    ::testing::Values(
        Modal{"Help", {keys::f(1)}, "This help screen", {ESC}},
        Modal{"Info", {keys::alt('i')}, "Pelmor --- Program Info", {ESC}},
        Modal{"FreeMemory", {keys::alt('m')}, "bytes of free RAM", {ESC}},
        Modal{"FkeyMenu", {keys::alt('k')}, "F2 through F10", {"e"}},
        Modal{"FkeyEditor", {keys::alt('k'), "f"}, "CURRENT FILE:", {ESC, "e"}},
        Modal{"QsoForm", {keys::alt('g')}, "< Pelmor QSO Logger >", {ESC, "y", ESC}},
        Modal{"Scrollback", {"<Up>"}, "SCROLLBACK...press ESC to exit", {ESC}},
        Modal{"ScrollbackSave", {"<Up>", "s"}, "Please enter the filename now (ESC to abort)", {ESC, ESC}},
        Modal{"CommDialog", {keys::alt('p')}, "< Pelmor Comm Parms >", {ESC}},
        Modal{"CommandPrompt", {keys::alt('r')}, "Please enter the command now (ESC to abort)", {ESC}},
        Modal{"BragPrompt", {keys::alt('b')}, "Please enter the brag filename now", {ESC}},
        Modal{"CommandFilePrompt", {keys::alt('f')}, "Please enter the command (macro) filename now", {ESC}}),
    modal_name);

// The echo notice stands a moment by itself; what it is served by is the
// notice's own timed wait.
TEST_F(TncServed, TheEchoNoticesTimedWaitServesTheLink) {
  link_to_echo_station();
  t().send("before the wait");
  t().send(keys::ENTER);
  for (int i = 0; i < 4; ++i) {
    t().send(keys::alt('e'));
    ASSERT_TRUE(t().wait_for_text("local echo is O", 5000)) << t().screen_dump();
    hold(HOLD_MS / 4);
  }
  link_lives("before the wait\n");
}

// A caller raises the incoming-connect notice and its alert; the link lives
// while both stand, and what the caller sent meanwhile shows afterwards.
TEST_F(TncServed, TheIncomingConnectNoticeAndItsAlertServeTheLink) {
  ASSERT_TRUE(start("N0CALL")) << t().screen_dump();
  PipedProgram caller({"gensiot", std::string("ax25(laddr=N0AAA,addr=\"0,N0CALL,N0AAA\",") + IMPATIENT +
                                      "),kiss,serialdev," + net.slave(0) + ",9600n81"});
  ASSERT_TRUE(t().wait_until([&] { return t().row_text(8).find("INCOMING CONNECT") != std::string::npos; }, LINK_MS))
      << t().screen_dump() << caller.error();
  ASSERT_TRUE(caller.send("sent while the notice stood\r"));
  hold(HOLD_MS);
  EXPECT_EQ(air->find("N0AAA", tnc::Ax25Type::DISC), -1) << "the caller gave up";
  t().send(keys::ENTER);
  ASSERT_TRUE(t().wait_until([&] { return t().row_text(8).find("INCOMING CONNECT") == std::string::npos; }))
      << t().screen_dump();
  EXPECT_TRUE(shows("sent while the notice stood")) << t().screen_dump();
  type("reply");
  EXPECT_TRUE(caller.wait_for_output("reply", LINK_MS)) << caller.output() << caller.error();
  EXPECT_EQ(output().find("*** DISCONNECTED"), std::string::npos) << t().screen_dump();
}

// A command under ALT-R and the shell have the terminal for seconds: the
// wait for the child serves the link.
TEST_F(TncServed, ACommandAndTheShellServeTheLinkWhileTheyRun) {
  link_to_echo_station();
  t().send("before the command");
  t().send(keys::ENTER);
  t().send(keys::alt('r'));
  ASSERT_TRUE(t().wait_for_text(" Please enter the command now (ESC to abort)")) << t().screen_dump();
  type("sleep " + std::to_string(HOLD_MS / 1000) + "; echo COMMAND-DONE");
  ASSERT_TRUE(t().wait_for_text("Press any key to return to Pelmor", HOLD_MS + 10000)) << t().screen_dump();
  t().send(" ");
  link_lives("before the command\n");

  t().send("before the shell");
  t().send(keys::ENTER);
  t().send(keys::alt('r'));
  ASSERT_TRUE(t().wait_for_text(" Please enter the command now (ESC to abort)")) << t().screen_dump();
  t().send(keys::ENTER);  // no command: the shell
  ASSERT_TRUE(t().wait_for_text("Type EXIT to return to Pelmor", 5000)) << t().screen_dump();
  type("sleep " + std::to_string(HOLD_MS / 1000) + "; exit");
  ASSERT_TRUE(shows("before the shell\n", HOLD_MS + 10000)) << t().screen_dump();
  EXPECT_EQ(output().find("*** DISCONNECTED"), std::string::npos) << t().screen_dump();
}

// While the help window stands a caller sends far more than the screen may
// hold back: RNR once past the mark, RR once the window has closed, and every
// line in the session log once, in order.
TEST_F(TncServed, AFloodMeetsRnrWhileAPopUpStandsAndEveryLineIsLoggedOnceInOrder) {
  ASSERT_TRUE(start("N0CALL")) << t().screen_dump();
  PipedProgram caller(
      {"gensiot", "ax25(laddr=N0AAA,addr=\"0,N0CALL,N0AAA\"),kiss,serialdev," + net.slave(0) + ",9600n81"});
  ASSERT_TRUE(t().wait_until([&] { return t().row_text(8).find("INCOMING CONNECT") != std::string::npos; }, LINK_MS))
      << t().screen_dump() << caller.error();
  t().send(keys::ENTER);
  ASSERT_TRUE(shows("*** CONNECTED to N0AAA")) << t().screen_dump();
  ASSERT_TRUE(t().wait_until([&] { return t().row_text(8).find("INCOMING CONNECT") == std::string::npos; }));
  // The caller's window, and its log.
  t().send(keys::alt('1'));
  ASSERT_TRUE(t().wait_until([&] { return t().row_text(20).find("[1") != std::string::npos; }, 5000))
      << t().screen_dump();
  t().send(keys::alt('l'));
  ASSERT_TRUE(t().wait_for_text("n0aaa.log")) << t().screen_dump();
  t().send(keys::ENTER);
  ASSERT_TRUE(t().wait_for_text("Now logging to:")) << t().screen_dump();
  ASSERT_TRUE(t().wait_until([&] { return t().row_text(8).find("Now logging") == std::string::npos; }, 5000));

  t().send(keys::f(1));
  ASSERT_TRUE(t().wait_for_text("This help screen")) << t().screen_dump();
  std::string flood;
  constexpr int LINES = 600;  // some 30 kB, twice the mark
  for (int i = 0; i < LINES; ++i) {
    char line[64];
    snprintf(line, sizeof line, "flood line %04d ........................................\r", i);
    flood += line;
  }
  const size_t heard_before_flood = air->count();
  ASSERT_TRUE(caller.send(flood));
  ASSERT_TRUE(t().wait_until([&] { return air->find("N0CALL", tnc::Ax25Type::RNR) >= 0; }, LINK_MS))
      << "no RNR while the help window stood; heard " << air_summary() << "\n" << t().screen_dump();
  const int rnr = air->find("N0CALL", tnc::Ax25Type::RNR);
  const int first_i = air->find("N0AAA", tnc::Ax25Type::I, heard_before_flood);
  ASSERT_GE(first_i, 0);
  const auto heard = air->heard();
  const int64_t rnr_after = heard[static_cast<size_t>(rnr)].ms - heard[static_cast<size_t>(first_i)].ms;
  int i_frames_before_rnr = 0;
  for (int i = first_i; i < rnr; ++i) i_frames_before_rnr += heard[static_cast<size_t>(i)].type == tnc::Ax25Type::I;
  EXPECT_EQ(air->find("N0CALL", tnc::Ax25Type::RR, static_cast<size_t>(rnr)), -1) << "ready again while it stood";
  hold(1000);
  t().send(keys::ESC);
  ASSERT_TRUE(t().wait_until([&] { return air->find("N0CALL", tnc::Ax25Type::RR, static_cast<size_t>(rnr)) >= 0; },
                             LINK_MS))
      << "no RR once the window closed";
  ASSERT_TRUE(shows("flood line 0599", 60000)) << t().screen_dump();
  std::printf("[ measured ] RNR %lld ms after the flood's first I frame, %d I frames on; %zu frames in all\n",
              static_cast<long long>(rnr_after), i_frames_before_rnr, air->count());
  t().send(keys::alt('l'));  // the log closes
  ASSERT_TRUE(t().wait_for_text("logging is OFF")) << t().screen_dump();
  const std::string log = s.dir.read("n0aaa.log");
  size_t at = 0;
  for (int i = 0; i < LINES; ++i) {
    char want[32];
    snprintf(want, sizeof want, "flood line %04d ", i);
    const size_t found = log.find(want, at);
    ASSERT_NE(found, std::string::npos) << want << " missing or out of order";
    EXPECT_EQ(log.find(want, found + 1), std::string::npos) << want << " twice";
    at = found;
  }
}

// Each ending with a link up sends DISC before Pelmor ends; a station that
// never answers holds it no longer than the bound.
struct Ending {
  const char* name;
  int signal;  // 0: ALT-X
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class EveryEnding : public TncServed, public ::testing::WithParamInterface<Ending> {};

TEST_P(EveryEnding, SendsADiscAndEndsWithinTheBoundWhenTheStationNeverAnswers) {
  const Ending& e = GetParam();
  link_to_echo_station();
  kill(echo->pid(), SIGSTOP);  // it hears nothing more and never answers
  const size_t before = air->count();
  const int64_t t0 = now_ms();
  if (e.signal == 0) {
    t().send(keys::alt('x'));
    ASSERT_TRUE(t().wait_for_text("Do you REALLY want to do exit now? [Y/n]")) << t().screen_dump();
    EXPECT_TRUE(t().wait_for_text("A link to N0BBB is up: it will be disconnected.")) << t().screen_dump();
    t().send(keys::ENTER);
  } else {
    t().signal(e.signal);
  }
  const int code = t().wait_exit(15000);
  const int64_t took = now_ms() - t0;
  kill(echo->pid(), SIGCONT);
  EXPECT_EQ(code, e.signal ? 128 + e.signal : 0);
  const int disc = air->find("N0AAA", tnc::Ax25Type::DISC, before);
  ASSERT_GE(disc, 0) << "no DISC on the air";
  EXPECT_TRUE(air->heard()[static_cast<size_t>(disc)].pf);
  EXPECT_LT(took, 8000) << "the bound is a few seconds";
  std::printf("[ measured ] %s: ended %lld ms after the request\n", e.name, static_cast<long long>(took));
}

INSTANTIATE_TEST_SUITE_P(Endings, EveryEnding,
                         ::testing::Values(Ending{"AltX", 0}, Ending{"Sigterm", SIGTERM}, Ending{"Sighup", SIGHUP}),
                         [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

// A station that answers: the DISC's UA ends the wait at once.
TEST_F(TncServed, AnAnsweredDiscEndsTheExitAtOnce) {
  link_to_echo_station();
  const size_t before = air->count();
  const int64_t t0 = now_ms();
  t().send(keys::alt('x'));
  ASSERT_TRUE(t().wait_for_text("A link to N0BBB is up: it will be disconnected.")) << t().screen_dump();
  t().send(keys::ENTER);
  EXPECT_EQ(t().wait_exit(15000), 0);
  EXPECT_GE(air->find("N0AAA", tnc::Ax25Type::DISC, before), 0);
  EXPECT_GE(air->find("N0BBB", tnc::Ax25Type::UA, before), 0) << "the station's answer";
  std::printf("[ measured ] answered: ended %lld ms after ALT-X\n", static_cast<long long>(now_ms() - t0));
}
}  // namespace

namespace {
// A link that takes nothing more: typed text waits behind it, ESC stops what
// waits to be sent and says so, and ALT-X still reaches its question.
TEST_F(TncServed, BehindAStalledLinkEscStopsTheSendAndAltXReachesItsQuestion) {
  link_to_echo_station();
  kill(echo->pid(), SIGSTOP);  // it acknowledges nothing more
  std::string paste;
  for (int i = 0; i < 80; ++i) paste += "pasted line " + std::to_string(i) + std::string(80, '.') + "\r";
  t().send(paste);  // past what waits for the link, and past the keys held behind it
  ASSERT_TRUE(t().wait_until([&] { return screen().find("The link is not taking text:") != std::string::npos; }, 10000))
      << t().screen_dump();
  EXPECT_TRUE(t().wait_for_text("keys typed were refused")) << t().screen_dump();
  hold(3000);  // the notice goes by itself
  t().send(keys::ESC);
  ASSERT_TRUE(t().wait_for_text("Sending stopped:", 5000)) << t().screen_dump();
  EXPECT_TRUE(t().wait_for_text("bytes waiting for the TNC were not sent.")) << t().screen_dump();
  hold(3000);
  t().send(keys::alt('x'));
  ASSERT_TRUE(t().wait_for_text("Do you REALLY want to do exit now? [Y/n]", 5000)) << t().screen_dump();
  EXPECT_TRUE(t().wait_for_text("A link to N0BBB is up: it will be disconnected.")) << t().screen_dump();
  t().send("n");
  kill(echo->pid(), SIGCONT);
}
}  // namespace
