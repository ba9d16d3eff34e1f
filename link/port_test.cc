#include "link/port.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "link/own_tnc.h"
#include "tests/support/kiss_port_test.h"
#include "tests/support/program_test.h"

namespace {
struct PortSessionTest : ProgramTest {
  static inline std::string refuse_with;
  static std::unique_ptr<SerialDevice> make_device() {
    auto d = std::make_unique<FakeSerialDevice>();
    if (!refuse_with.empty()) d->fail_open(refuse_with);
    PortTest::device = d.get();
    return d;
  }
  void SetUp() override {
    ProgramTest::SetUp();
    program.window_mode = false;
    refuse_with.clear();
    port.device_factory = make_device;
  }
  void TearDown() override {
    ProgramTest::TearDown();
  }
};

TEST_F(PortSessionTest, OpenFailuresGiveTheirCodeAndText) {
  struct Case {
    int portnum;
    long speed;
    const char* refuse;
    int code;
    const char* text;
    const char* detail;
  } cases[] = {
      {5, 9600, "", -5, "Invalid channel (COM1-4)", ""},
      {0, 9600, "", -5, "Invalid channel (COM1-4)", ""},
      {2, 9600, "Permission denied", -1, "Cannot access device",
       "/dev/ttyS1: Permission denied (is your user in the dialout group?)"},
      {1, 9600, "Device or resource busy", -1, "Cannot access device",
       "/dev/ttyS0: Device or resource busy"},
      {1, 0, "", -4, "Invalid comm parameter:  baud", ""},
      {1, 115201, "", -4, "Invalid comm parameter:  baud", ""},
  };
  for (auto c : cases) {
    refuse_with = c.refuse;
    std::string error = "stale";
    EXPECT_EQ(comm.open_comm_port(c.portnum, c.speed, error), c.code) << c.text;
    EXPECT_EQ(error, c.text);
    EXPECT_EQ(port.detail, c.detail);
    EXPECT_FALSE(comm.port_is_open());
  }
}

// Trace mode shows the steps; the port only tells them, in their order.
TEST_F(PortSessionTest, AnOpenTellsItsTraceStepsOrItsErrorText) {
  std::string error;
  std::vector<std::string> trace = {"before"};
  ASSERT_EQ(comm.open_comm_port(1, 9600, error, &trace), 0);
  EXPECT_EQ(trace, (std::vector<std::string>{"before", "Comm port opened ok....init_clock() next",
                                             "init_clock() ok.  now raising DTR and RTS",
                                             "now setting bi-directional hardware flow",
                                             "now calling set_que_status(ON,&Port)",
                                             "now returning from open_comm_port()"}));
  comm.close_comm_port();
  trace.clear();
  EXPECT_EQ(comm.open_comm_port(7, 9600, error, &trace), -5);
  EXPECT_EQ(trace, std::vector<std::string>{"Invalid channel (COM1-4)"});
}

// While the TNC takes nothing, every pass serves the port's waiter, then the
// call's; either may give the send up, and the call's is never asked then.
// The call's waiter first: a key it gives the send up for (ESC for a file) is its own.
TEST_F(PortSessionTest, AWaitingSendServesTheCallsWaiterThenThePortsAndEitherGivesUp) {
  struct Waiter : SendWaiter {
    Waiter(std::vector<std::string>& o, std::string n, int passes)
        : order(&o), name(std::move(n)), passes_left(passes) {}
    std::vector<std::string>* order;
    std::string name;
    int passes_left;
    bool keep_waiting(int64_t) override {
      order->push_back(name);
      return --passes_left > 0;
    }
  };
  std::string error;
  ASSERT_EQ(comm.open_comm_port(1, 9600, error), 0);
  FakeSerialDevice* d = PortTest::device;
  d->set_output_drains(false);
  d->set_output_capacity(0);
  std::vector<std::string> order;
  Waiter port_waiter(order, "port", 1000);
  Waiter call_waiter(order, "call", 2);
  port.send_waiter = &port_waiter;
  const std::string full(TX_QUEUE_SIZE, 'x');
  EXPECT_FALSE(comm.send_line(full, &call_waiter));
  EXPECT_EQ(order, (std::vector<std::string>{"call", "port", "call"}));

  order.clear();
  port_waiter.passes_left = 1;
  call_waiter.passes_left = 1000;
  EXPECT_FALSE(comm.send_char('y', &call_waiter));
  EXPECT_EQ(order, (std::vector<std::string>{"call", "port"}));
  port.send_waiter = nullptr;
}

// The wait's service looks at the port too: a port lost while a pop-up
// stands is open again when it closes, and the main loop hears of both, in order.
TEST_F(PortSessionTest, ALostPortComesBackWhileAPopUpStandsAndTheMainLoopHearsOfBoth) {
  std::string error;
  ASSERT_EQ(comm.open_comm_port(1, 9600, error), 0);
  LentWaitService served(wait_state, comm);
  PortTest::device->lose("Input/output error");
  clock.on_wait = [](int64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
  wait_loop.wait_until(clock.now_ms() + 5000, {}, nullptr);  // what a pop-up's key wait does
  clock.on_wait = nullptr;
  EXPECT_TRUE(comm.port_is_open()) << "reopened meanwhile";
  std::string reason;
  EXPECT_EQ(comm.port_check(reason), PortEvent::LOST);
  EXPECT_EQ(reason, "Input/output error");
  EXPECT_EQ(comm.port_check(reason), PortEvent::BACK);
  EXPECT_EQ(comm.port_check(reason), PortEvent::NONE);
}

TEST_F(PortSessionTest, SpeedChangesKeepThePortOrRefuseTheSpeed) {
  std::string error;
  ASSERT_EQ(comm.open_comm_port(1, 9600, error), 0);
  EXPECT_EQ(comm.set_port_speed(38400, error), 0);
  EXPECT_EQ(PortTest::device->speed(), 38400);
  EXPECT_EQ(PortTest::device->line_drops(), 1);
  EXPECT_TRUE(PortTest::device->dtr() && PortTest::device->rts());
  EXPECT_EQ(comm.set_port_speed(-3, error), -4);
  EXPECT_EQ(error, "Invalid comm parameter:  baud");
  EXPECT_TRUE(comm.port_is_open());
}

TEST_F(PortSessionTest, AHeldTncSeesRtsDownAndItsTextWaitsUntilTheRelease) {
  std::string error;
  ASSERT_EQ(comm.open_comm_port(1, 9600, error), 0);
  FakeSerialDevice* d = PortTest::device;
  comm.hold_tnc(true);
  EXPECT_FALSE(d->rts());
  d->deliver("queued");
  comm.send_line("out");  // sending goes on; once it is out, the driver has turned since the delivery
  for (int i = 0; i < 3000 && d->sent() != "out\r"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(d->sent(), "out\r");
  EXPECT_EQ(d->pending_input(), 6);
  EXPECT_EQ(comm.receive_entry(), -1);
  comm.hold_tnc(false);
  EXPECT_TRUE(d->rts());
  std::string got;
  for (int i = 0; i < 3000 && got.size() < 6; ++i) {
    int e = comm.receive_entry();
    if (e >= 0) got += char(e & 0xFF);
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(got, "queued");
}

TEST_F(PortSessionTest, NothingIsSentWithoutAPortButTheOperatorHearsOfIt) {
  comm.send_line("lost");
  EXPECT_TRUE(port.unsent);
  EXPECT_EQ(comm.tx_count(), 0u);
  EXPECT_EQ(comm.receive_entry(), -1);
  EXPECT_TRUE(comm.take_unsent());
  EXPECT_FALSE(port.unsent);
  EXPECT_FALSE(comm.take_unsent());
}
// The device lost while the TNC is held off for a child, noticed by the driver
// during the hold (it was sending) or only at the release, and back after it:
// nothing of the hold reaches the device that comes back, and the release goes
// to no device at all.
// A port on the network whose server stays down: tried again after 1 s,
// then 2, 4, 8 and 16 s, and every 16 s after; never on every pass.
TEST_F(PortSessionTest, AServerThatStaysDownIsTriedLessAndLessOften) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  close(listener);  // nobody listens there now: every connect is refused
  // As a lost network port stands once the loss is noticed.
  port.index = 0;
  port.device = "socket://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  port.speed = 9600;
  port.lost = true;
  port.next_retry_ms = clock.now_ms() + 1000;
  port.retry_delay_ms = 2000;
  const int64_t start = clock.now_ms();
  std::vector<int64_t> tries;
  std::string reason;
  for (int64_t last = port.next_retry_ms; clock.now_ms() - start < 64000; clock.advance(100)) {
    EXPECT_EQ(comm.port_check(reason), PortEvent::NONE);
    if (port.next_retry_ms != last) tries.push_back(clock.now_ms() - start);
    last = port.next_retry_ms;
  }
  EXPECT_EQ(tries, (std::vector<int64_t>{1000, 3000, 7000, 15000, 31000, 47000, 63000}));
  EXPECT_FALSE(comm.port_is_open());
}

TEST_F(PortSessionTest, AHoldOverALostPortLeavesNothingOnTheOneThatComesBack) {
  for (bool noticed_during_hold : {true, false}) {
    SCOPED_TRACE(noticed_during_hold ? "noticed during the hold" : "noticed at the release");
    std::string error;
    ASSERT_EQ(comm.open_comm_port(1, 9600, error), 0);
    FakeSerialDevice* old = PortTest::device;
    comm.hold_tnc(true);
    if (noticed_during_hold) {
      old->set_output_drains(false);
      old->set_output_capacity(0);
      ASSERT_TRUE(comm.send_line("pending"));
    }
    old->lose("Input/output error");
    if (noticed_during_hold) {
      ASSERT_TRUE(eventually([&] { return !comm.port_is_open(); }));
    }
    comm.hold_tnc(false);
    std::string reason;
    ASSERT_TRUE(eventually([&] { return comm.port_check(reason) == PortEvent::LOST; }));
    clock.advance(2000);
    ASSERT_EQ(comm.port_check(reason), PortEvent::BACK);
    FakeSerialDevice* back = PortTest::device;
    EXPECT_TRUE(back->rts());
    back->deliver("after");
    std::string got;
    ASSERT_TRUE(eventually([&] {
      for (int e; (e = comm.receive_entry()) >= 0;) got += char(e & 0xFF);
      return got == "after";
    })) << got;
    comm.close_comm_port();
  }
}
}  // namespace

namespace {
TEST_F(KissPortTest, SentTextIsTypedAtOurTncAndItsAnswersComeBackAsReceivedText) {
  connect();
  EXPECT_EQ(text.find("C N0BBB"), 0u) << "typed commands are echoed, as a TNC does";
  EXPECT_EQ(text.find('\a'), std::string::npos) << "our own connect rings no bell";
  EXPECT_GE(comm.port_due_ms(), 0) << "the link checks itself on a timer";

  ASSERT_TRUE(comm.send_line("hello"));
  tnc::Ax25Frame i = next_frame();
  EXPECT_EQ(i.type, tnc::Ax25Type::I);
  EXPECT_EQ(i.ns, 0);
  EXPECT_EQ(i.info, "hello\r");
  EXPECT_EQ(comm.tx_count(), 6u) << "unacknowledged, the text is still on its way";
  EXPECT_EQ(comm.tx_delivered(), comm.tx_put_total() - 6);
  answer(tnc::Ax25Type::RR, 1, false);
  for (int n = 0; n < 3000 && comm.tx_count() != 0; ++n) {
    receive_bytes_into(text);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(comm.tx_count(), 0u);
  EXPECT_EQ(comm.tx_delivered(), comm.tx_put_total());
}

TEST_F(KissPortTest, ASendWaitsWhileTheLinkHoldsAFewWindowsUnacknowledged) {
  connect();
  struct GiveUpOnThirdLook : SendWaiter {
    int waits = 0;
    bool keep_waiting(int64_t) override { return ++waits < 3; }
  } waiter;
  const std::string line(99, 'x');
  int sent = 0;
  while (comm.send_line(line, &waiter) && sent < 1000) ++sent;
  const int waits = waiter.waits;
  ASSERT_LT(sent, 1000) << "the station took text without bound";
  EXPECT_GE(waits, 3);
  const size_t held = static_cast<size_t>(sent) * 100;
  const size_t window = 128 * 4;  // PACLEN times MAXFRAME, as they start
  EXPECT_GT(held, 4 * window);
  EXPECT_LE(held, 4 * window + 100);
  EXPECT_TRUE(comm.tx_congested()) << "typed keys wait too";

  // A file send stopped: what the link has not sent yet is forgotten, what
  // went out in I frames still waits for its acknowledgement.
  comm.discard_output();
  EXPECT_FALSE(comm.tx_congested());
  EXPECT_GT(comm.tx_count(), 0u);
  EXPECT_LE(comm.tx_count(), window);
}

TEST_F(KissPortTest, FramesNotYetGoneToTheModemCountAsWaiting) {
  connect();
  d->set_output_drains(false);  // the modem takes nothing more
  ASSERT_TRUE(comm.send_line("\x03"));
  ASSERT_TRUE(comm.send_line("D"));
  EXPECT_EQ(own().station().unsent(), 0u) << "a disconnect forgets the link's text";
  EXPECT_GT(comm.tx_count(), 0u) << "the DISC is still to go: the exit waits for it";
  d->set_output_drains(true);
  tnc::Ax25Frame disc = next_frame();
  EXPECT_EQ(disc.type, tnc::Ax25Type::DISC);
  for (int i = 0; i < 3000 && comm.tx_count() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(comm.tx_count(), 0u);
}

TEST_F(KissPortTest, TheStationOutlivesALostPort) {
  connect();
  d->lose("Input/output error");
  std::string reason;
  for (int i = 0; i < 3000 && comm.port_check(reason) != PortEvent::LOST; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(comm.port_is_open());
  EXPECT_FALSE(comm.send_line("into the void"));
  EXPECT_TRUE(comm.take_unsent());
  EXPECT_EQ(own().station().link().state(), tnc::LinkState::Connected) << "the link times out by itself";
  ASSERT_EQ(comm.links_up().size(), 1u);
  EXPECT_EQ(comm.links_up()[0].peer, "N0BBB");
}
}  // namespace
