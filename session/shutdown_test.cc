#include "session/shutdown.h"

#include "kit/keys.h"
#include "tests/support/kiss_port_test.h"
#include "tests/support/program_test.h"

namespace {
struct ShutdownTest : PortTest {
  void SetUp() override {
    PortTest::SetUp();
    program.window_mode = false;
  }
};

TEST_F(ShutdownTest, NothingQueuedMeansNoWaitAtAll) {
  int64_t start = clock.now_ms();
  link_takedown.wait_transmit_drain();
  EXPECT_EQ(console.output, "");
  EXPECT_EQ(clock.now_ms(), start);
}

TEST_F(ShutdownTest, DrainShowsTheBarAndFillsItAsTheQueueEmpties) {
  device->set_output_drains(false);  // the bytes wait in the device's output queue
  device->set_modem(MSR_DSR);         // CTS low
  for (int i = 0; i < 100; ++i) comm.send_char('e');
  // All of it in the device's queue: no byte is between ring and device while
  // the bar is measured.
  ASSERT_TRUE(eventually([&] { return device->output_pending() == 100; }));
  clock.on_wait = [&](int64_t) { device->drain(5); };  // 5 % a pass
  link_takedown.wait_transmit_drain();
  EXPECT_EQ(device->sent().size(), 100u);
  const std::string& out = console.output;
  EXPECT_EQ(out.rfind("Press ESC to abort and exit program immediately.....\n"
                      "\nWARNING:  CTS IS LOW!\n(This may be the result of normal flow control....)\n"
                      "Working....  |" + std::string(20, '\xB0') + "|" + std::string(21, '\b'),
                      0),
            0u);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\xB2'), 20);
}

TEST_F(ShutdownTest, EscLeavesTheWaitAtOnce) {
  device->set_output_drains(false);
  device->set_output_capacity(0);
  device->set_modem(0);
  for (int i = 0; i < 10; ++i) comm.send_char('e');
  keyboard.type(keys::ESC);
  link_takedown.wait_transmit_drain();
  EXPECT_NE(console.output.find("\nWARNING:  CTS *AND* DSR ARE LOW!\n"), std::string::npos);
  EXPECT_EQ(std::count(console.output.begin(), console.output.end(), '\xB2'), 0);
}

// The TNC holds the queue; ESC ends each wait as soon as its head is shown.
TEST_F(ShutdownTest, OneWarningFollowsTheModemLinesAboveTheBar) {
  const struct {
    uint8_t msr;
    std::string warning;
  } cases[] = {
      {MSR_CTS | MSR_DSR, ""},
      {MSR_DSR, "\nWARNING:  CTS IS LOW!\n(This may be the result of normal flow control....)\n"},
      {MSR_CTS, "\nWARNING:  DSR IS LOW!\n"},
      {0, "\nWARNING:  CTS *AND* DSR ARE LOW!\n"},
  };
  device->set_output_drains(false);
  device->set_output_capacity(0);
  for (int i = 0; i < 10; ++i) comm.send_char('e');
  for (const auto& c : cases) {
    console.output.clear();
    device->set_modem(c.msr);
    keyboard.type(keys::ESC);
    link_takedown.wait_transmit_drain();
    EXPECT_EQ(console.output.rfind("Press ESC to abort and exit program immediately.....\n" + c.warning +
                                       "Working....  |",
                                   0),
              0u)
        << "MSR " << int(c.msr) << ": " << console.output;
  }
}

// Without the handshake the lines are not watched: low lines draw no warning.
TEST_F(ShutdownTest, NoLineWarningsWithoutHardwareHandshake) {
  device->set_output_drains(false);
  device->set_output_capacity(0);
  for (int i = 0; i < 10; ++i) comm.send_char('e');
  for (FlowControl flow : {FlowControl::NONE, FlowControl::XONXOFF}) {
    settings.FLOW = flow;
    console.output.clear();
    device->set_modem(0);
    keyboard.type(keys::ESC);
    link_takedown.wait_transmit_drain();
    EXPECT_EQ(console.output.rfind("Press ESC to abort and exit program immediately.....\nWorking....  |", 0), 0u)
        << console.output;
  }
}

TEST_F(ShutdownTest, FarewellScreenIsFramedOnTheConsole) {
  process_end.farewell_screen();
  EXPECT_EQ(console.row_text(1), "\xC9" + std::string(29, '\xCD') + "\xBB");
  EXPECT_EQ(console.row_text(2), "\xBA Thank you for using Pelmor. \xBA");
  EXPECT_EQ(console.row_text(5), "\xC8" + std::string(29, '\xCD') + "\xBC");
  EXPECT_EQ(console.cursor_row(), 7);
}
// At the end, what the driver has taken goes to the line store (and the log)
// without a bell or a connect pop-up to hold the end up, and nothing more is
// taken from the TNC after it.
TEST_F(ShutdownTest, TheRestReceivedIsStoredWithoutAlertsAndNothingIsTakenAfterIt) {
  program.window_mode = true;
  const int windows = fake_screen.open_windows();
  device->deliver("bell\x07 and\r\x07*** CONNECTED to W1AW\rlast line\r");
  ASSERT_TRUE(eventually([&] { return device->pending_input() == 0; }));
  pump.receive_rest();
  const WindowRecord& rec = layout.records[0];
  ASSERT_GE(rec.current_line, 3);
  EXPECT_STREQ(rec.lines.line(rec.current_line - 3), "bell and");
  EXPECT_STREQ(rec.lines.line(rec.current_line - 2), "*** CONNECTED to W1AW");
  EXPECT_STREQ(rec.lines.line(rec.current_line - 1), "last line");
  EXPECT_TRUE(speaker.segments.empty());
  EXPECT_EQ(fake_screen.open_windows(), windows);
  device->deliver("after the end");
  // Sending goes on: once this is out, the driver has turned since the delivery.
  ASSERT_TRUE(comm.send_line("x"));
  ASSERT_TRUE(eventually([&] { return device->sent() == "x\r"; }));
  EXPECT_EQ(device->pending_input(), 13);
  EXPECT_EQ(comm.receive_entry(), -1);
}
}  // namespace

namespace {
struct LinkEndingTest : KissPortTest {
  void SetUp() override {
    KissPortTest::SetUp();
    build_layout();
    program.window_mode = false;
  }
  LentWaitService served{wait_state, comm};
};

// The question names each link of our own TNC that is up.
TEST_F(LinkEndingTest, TheExitQuestionSaysWhichLinksAreUp) {
  connect();
  bool question = false, link = false;
  clock.on_wait = [&](int64_t) {
    for (int r = 0; r < 25; ++r) {
      question |= fake_screen.row_text(r).find("Do you REALLY want to do exit now? [Y/n]") != std::string::npos;
      link |= fake_screen.row_text(r).find("A link to N0BBB is up: it will be disconnected.") != std::string::npos;
    }
    if (keyboard.pending() == 0) keyboard.type('n');
  };
  EXPECT_TRUE(exit_question.declined());
  EXPECT_TRUE(question);
  EXPECT_TRUE(link);
}

// The ending sends DISC and waits for the answer; a peer that never answers
// holds it no longer than the bound, and ESC gives up at once.
TEST_F(LinkEndingTest, EndingTheLinksWaitsForTheAnswerNoLongerThanTheBoundOrEsc) {
  connect();
  take_text_meanwhile = false;
  const int64_t t0 = clock.now_ms();
  clock.on_wait = [&](int64_t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  link_takedown.end_links();  // nobody answers
  const int64_t took = clock.now_ms() - t0;
  EXPECT_GE(took, 1000);
  EXPECT_LE(took, 5000 + 1000);
  EXPECT_EQ(next_frame().type, tnc::Ax25Type::DISC);
}

TEST_F(LinkEndingTest, AnAnsweredDiscEndsTheWaitAndEscGivesUp) {
  connect();
  take_text_meanwhile = false;
  bool answered = false;
  clock.on_wait = [&](int64_t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!answered && d->sent().size() > fed) {
      answered = true;
      answer(tnc::Ax25Type::UA);
    }
  };
  const int64_t t0 = clock.now_ms();
  link_takedown.end_links();
  EXPECT_TRUE(comm.links_up().empty());
  EXPECT_LT(clock.now_ms() - t0, 1000) << "no wait once the peer has answered";

  clock.on_wait = nullptr;
  ASSERT_EQ(next_frame().type, tnc::Ax25Type::DISC);
  connect();
  keyboard.type(keys::ESC);
  const int64_t t1 = clock.now_ms();
  link_takedown.end_links();
  EXPECT_LT(clock.now_ms() - t1, 100);
  EXPECT_FALSE(comm.tnc()->links_down()) << "given up while the DISC waits for its answer";
}

// A command-mode TNC holds its own links: nothing is sent at the end.
TEST_F(ShutdownTest, ACommandModeTncsLinksAreLeftToIt) {
  EXPECT_TRUE(comm.links_up().empty());
  link_takedown.end_links();
  EXPECT_EQ(device->sent(), "");
}
}  // namespace
