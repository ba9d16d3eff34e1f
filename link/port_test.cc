#include "link/port.h"

#include "session/test_fixture.h"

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
    set_device_factory(make_device);
  }
  void TearDown() override {
    ProgramTest::TearDown();
    set_device_factory(make_tty_device);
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
    char error[40] = "stale";
    EXPECT_EQ(open_comm_port(c.portnum, c.speed, error, sizeof error), c.code) << c.text;
    EXPECT_STREQ(error, c.text);
    EXPECT_EQ(port.detail, c.detail);
    EXPECT_FALSE(port_is_open());
  }
}

TEST_F(PortSessionTest, SpeedChangesKeepThePortOrRefuseTheSpeed) {
  char error[40] = "";
  ASSERT_EQ(open_comm_port(1, 9600, error, sizeof error), 0);
  EXPECT_EQ(set_port_speed(38400, error, sizeof error), 0);
  EXPECT_EQ(PortTest::device->speed(), 38400);
  EXPECT_EQ(PortTest::device->line_drops(), 1);
  EXPECT_TRUE(PortTest::device->dtr() && PortTest::device->rts());
  EXPECT_EQ(set_port_speed(-3, error, sizeof error), -4);
  EXPECT_STREQ(error, "Invalid comm parameter:  baud");
  EXPECT_TRUE(port_is_open());
}

TEST_F(PortSessionTest, AHeldTncSeesRtsDownAndItsTextWaitsUntilTheRelease) {
  char error[40] = "";
  ASSERT_EQ(open_comm_port(1, 9600, error, sizeof error), 0);
  FakeSerialDevice* d = PortTest::device;
  hold_tnc(true);
  EXPECT_FALSE(d->rts());
  d->deliver("queued");
  send_line("out");  // sending goes on; once it is out, the driver has turned since the delivery
  for (int i = 0; i < 3000 && d->sent() != "out\r"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(d->sent(), "out\r");
  EXPECT_EQ(d->pending_input(), 6);
  EXPECT_EQ(receive_entry(), -1);
  hold_tnc(false);
  EXPECT_TRUE(d->rts());
  std::string got;
  for (int i = 0; i < 3000 && got.size() < 6; ++i) {
    int e = receive_entry();
    if (e >= 0) got += char(e & 0xFF);
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(got, "queued");
}

TEST_F(PortSessionTest, NothingIsSentWithoutAPortButTheOperatorHearsOfIt) {
  send_line("lost");
  EXPECT_TRUE(port.unsent);
  EXPECT_EQ(tx_count(), 0u);
  EXPECT_EQ(receive_entry(), -1);
  EXPECT_TRUE(take_unsent());
  EXPECT_FALSE(port.unsent);
  EXPECT_FALSE(take_unsent());
}
// The device lost while the TNC is held off for a child, noticed by the driver
// during the hold (it was sending) or only at the release, and back after it:
// nothing of the hold reaches the device that comes back, and the release goes
// to no device at all.
TEST_F(PortSessionTest, AHoldOverALostPortLeavesNothingOnTheOneThatComesBack) {
  for (bool noticed_during_hold : {true, false}) {
    SCOPED_TRACE(noticed_during_hold ? "noticed during the hold" : "noticed at the release");
    char error[40] = "";
    ASSERT_EQ(open_comm_port(1, 9600, error, sizeof error), 0);
    FakeSerialDevice* old = PortTest::device;
    hold_tnc(true);
    if (noticed_during_hold) {
      old->set_output_drains(false);
      old->set_output_capacity(0);
      ASSERT_TRUE(send_line("pending"));
    }
    old->lose("Input/output error");
    if (noticed_during_hold) {
      ASSERT_TRUE(eventually([] { return !port_is_open(); }));
    }
    hold_tnc(false);
    std::string reason;
    ASSERT_TRUE(eventually([&] { return port_check(reason) == PortEvent::LOST; }));
    clock.advance(2000);
    ASSERT_EQ(port_check(reason), PortEvent::BACK);
    FakeSerialDevice* back = PortTest::device;
    EXPECT_TRUE(back->rts());
    back->deliver("after");
    std::string got;
    ASSERT_TRUE(eventually([&] {
      for (int e; (e = receive_entry()) >= 0;) got += char(e & 0xFF);
      return got == "after";
    })) << got;
    close_comm_port();
  }
}
}  // namespace
