#include "link/comm_parms.h"

#include "tests/support/program_test.h"

namespace {
// The program's port on fake devices, of which the next `refusals` refuse to open.
struct CommParmsTest : PortTest {
  static inline int refusals = 0;
  static std::unique_ptr<SerialDevice> make_device() {
    auto d = std::make_unique<FakeSerialDevice>();
    if (refusals > 0) {
      --refusals;
      d->fail_open("No such file or directory");
    }
    device = d.get();
    return d;
  }
  void SetUp() override {
    PortTest::SetUp();
    refusals = 0;
    port.device_factory = make_device;
  }
};

TEST(CommParmsRead, EachBadValueGivesWayToTheCurrentOne) {
  const struct {
    const char *port, *speed;
    int to_port;
    long to_speed;
    bool bad_port, bad_speed;
  } cases[] = {
      {"2", "19200", 2, 19200, false, false},
      {"4", "115200", 4, 115200, false, false},
      {"5", "19200", 1, 19200, true, false},
      {"0", "115201", 1, 9600, true, true},
      {"", "", 1, 9600, true, true},
      {"3", "12x4", 3, 12, false, false},  // digits up to the first other character
      {"3", "x", 3, 9600, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.port) + " / " + c.speed);
    const CommParms p = read_comm_parms(c.port, c.speed, 1, 9600);
    EXPECT_EQ(p.port, c.to_port);
    EXPECT_EQ(p.speed, c.to_speed);
    EXPECT_EQ(p.bad_port, c.bad_port);
    EXPECT_EQ(p.bad_speed, c.bad_speed);
  }
}

// The link says what became of new parameters and leaves the showing to the
// caller: no window opens, however it ends.
TEST_F(CommParmsTest, AnUnusablePortIsReportedWithTheWayBack) {
  const int windows = fake_screen.open_windows();
  settings.COMDEVICE[2] = "/dev/none";
  refusals = 1;
  CommParmsResult r = comm_parms.apply_comm_parms(CommParms{3, 9600}, 1, 9600);
  EXPECT_FALSE(r.applied);
  EXPECT_EQ(r.error, "Cannot access device");
  EXPECT_NE(r.detail.find("/dev/none: No such file or directory"), std::string::npos) << r.detail;
  EXPECT_TRUE(r.restored);
  EXPECT_TRUE(comm.port_is_open());
  EXPECT_EQ(device->path(), settings.COMDEVICE[0]);
  EXPECT_EQ(settings.COMMPORT, 1);

  r = comm_parms.apply_comm_parms(CommParms{1, 19200}, 1, 9600);
  EXPECT_TRUE(r.applied);
  EXPECT_EQ(device->speed(), 19200);
  EXPECT_EQ(settings.PORTSPEED, 19200);

  refusals = 2;
  r = comm_parms.apply_comm_parms(CommParms{3, 9600}, 1, 9600);
  EXPECT_FALSE(r.applied);
  EXPECT_FALSE(r.restored);
  EXPECT_EQ(r.restore_error, "Cannot access device");
  EXPECT_FALSE(comm.port_is_open());
  EXPECT_EQ(fake_screen.open_windows(), windows);
}

TEST(Daytime, TwoDigitsEachYearModulo100) {
  EXPECT_EQ(daytime_command(1994, 3, 5, 7, 8, 9), "dayt 940305070809");
  EXPECT_EQ(daytime_command(2003, 12, 31, 23, 59, 58), "dayt 031231235958");
  EXPECT_EQ(daytime_command(2000, 1, 1, 0, 0, 0), "dayt 000101000000");
}

TEST_F(CommParmsTest, SendDaytimeSendsTheLocalClock) {
  clock.set_time_of_day({2026, 12, 22, 10, 4, 5});
  comm_parms.send_daytime();
  EXPECT_EQ(sent_after(18), "dayt 261222100405\r");
}
}  // namespace
