#include "session/comm_dialog.h"

#include <deque>

#include "kit/entry_field.h"
#include "kit/keys.h"
#include "tests/support/program_test.h"

namespace {
struct CommDialogTest : PortTest {
  static inline std::string refuse_path;
  static std::unique_ptr<SerialDevice> make_device() {
    auto d = std::make_unique<FakeSerialDevice>();
    // Only the device the test names refuses to open.
    struct Refusing : FakeSerialDevice {
      int open(std::string_view path, std::string& reason) override {
        if (path == refuse_path) {
          reason = "No such file or directory";
          return -1;
        }
        return FakeSerialDevice::open(path, reason);
      }
    };
    auto r = std::make_unique<Refusing>();
    device = r.get();
    return r;
  }
  std::vector<std::string> pictures;  // the dialog window's rows at each key wait
  void SetUp() override {
    PortTest::SetUp();
    refuse_path.clear();
    port.device_factory = make_device;
    // Each key comes only once the program waits for one, so that every
    // picture on the way is seen.
    clock.on_wait = [&](int64_t) {
      std::string p;
      for (int r = 2; r <= 12; ++r) p += row(r) + "\n";
      if (pictures.empty()) {
        first_field_attr = fake_screen.attr_at(3 + 22, 4);
        first_frame_attr = fake_screen.attr_at(2, 2);
      }
      if (pictures.empty() || pictures.back() != p) pictures.push_back(p);
      if (!script.empty() && !keyboard.key_waiting()) {
        keyboard.type(script.front());
        script.pop_front();
      }
    };
  }
  std::deque<int> script;
  Attr first_field_attr = 0, first_frame_attr = 0;
  void type(int key) { script.push_back(key); }
  void type_text(const char* text) {
    while (*text) script.push_back(static_cast<unsigned char>(*text++));
  }
  bool shown(std::string_view text) const {
    for (const std::string& p : pictures)
      if (p.find(text) != std::string::npos) return true;
    return false;
  }
  void type_speed(const char* digits) {
    type(KEY_CLEAR_FIELD);
    type_text(digits);
  }
};

TEST_F(CommDialogTest, ShowsItsTextsAndEscChangesNothing) {
  type(keys::ESC);
  comm_dialog.run();
  ASSERT_FALSE(pictures.empty());
  const std::string& p = pictures.front();
  EXPECT_NE(p.find("< Pelmor Comm Parms >"), std::string::npos) << p;
  EXPECT_NE(p.find(" Port [1-4]:1    Port Speed:9600__ "), std::string::npos) << p;
  EXPECT_NE(p.find(" through full-duplex hardware flow control only."), std::string::npos) << p;
  EXPECT_NE(p.find("Press PgDn when you're done, or ESC to abort"), std::string::npos) << p;
  EXPECT_EQ(first_field_attr, make_attr(settings.ENTRYFG, settings.ENTRYBG));
  EXPECT_EQ(first_frame_attr, make_attr(settings.MENUBDRFG, settings.MENUBDRBG));
  EXPECT_EQ(fake_screen.open_windows(), 5);  // the layout's own, the dialog gone
  EXPECT_EQ(device->line_drops(), 0);
  EXPECT_EQ(settings.PORTSPEED, 9600);
}

// The dialog and the start-up trace say the handshake in use, not always RTS/CTS;
// raw TCP has none to set, whatever FLOW says.
TEST_F(CommDialogTest, FlowTextsSayTheHandshakeInUse) {
  const char* tty = "/dev/ttyUSB0";
  const char* raw = "socket://127.0.0.1:4000";
  const char* socket_row = " left to the network connection's own window.       ";
  const char* socket_trace = "now leaving flow control to TCP's window";
  const struct {
    FlowControl flow;
    const char* device;
    const char* row;
    const char* trace;
  } cases[] = {
      {FlowControl::RTSCTS, tty, " through full-duplex hardware flow control only.    ",
       "now setting bi-directional hardware flow"},
      {FlowControl::NONE, tty, " off: neither hardware nor software flow control.   ",
       "now setting no flow control (FLOW NONE)."},
      {FlowControl::XONXOFF, tty, " through XON/XOFF software flow control only.       ",
       "now setting bi-directional XON/XOFF flow"},
      {FlowControl::RTSCTS, "rfc2217://127.0.0.1:4001", " through full-duplex hardware flow control only.    ",
       "now setting bi-directional hardware flow"},
      {FlowControl::RTSCTS, raw, socket_row, socket_trace},
      {FlowControl::NONE, raw, socket_row, socket_trace},
      {FlowControl::XONXOFF, raw, socket_row, socket_trace},
  };
  const FlowControl old = settings.FLOW;
  const std::string old_device = settings.COMDEVICE[settings.COMMPORT - 1];
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.device) + ": " + c.trace);
    settings.FLOW = c.flow;
    settings.COMDEVICE[settings.COMMPORT - 1] = c.device;
    pictures.clear();
    type(keys::ESC);
    comm_dialog.run();
    ASSERT_FALSE(pictures.empty());
    EXPECT_NE(pictures.front().find(c.row), std::string::npos) << pictures.front();
    EXPECT_STREQ(flow_dialog_row(c.flow, c.device), c.row);
    EXPECT_EQ(std::string_view(flow_dialog_row(c.flow, c.device)).size(), std::string_view(cases[0].row).size());
    EXPECT_EQ(std::string_view(flow_trace_text(c.flow, c.device)).size(), std::string_view(cases[0].trace).size());
    EXPECT_STREQ(flow_trace_text(c.flow, c.device), c.trace);
  }
  settings.FLOW = old;
  settings.COMDEVICE[settings.COMMPORT - 1] = old_device;
}

TEST_F(CommDialogTest, ANewSpeedIsSetOnTheSamePortWithTheLinesPulsed) {
  type(keys::DOWN);
  type_speed("14400");
  type(keys::ENTER);
  comm_dialog.run();
  EXPECT_EQ(device->speed(), 14400);
  EXPECT_EQ(device->line_drops(), 1);
  EXPECT_EQ(settings.PORTSPEED, 14400);
  EXPECT_EQ(row(20).substr(0, 19), "F1=HELP COM1 14400 ");
}

TEST_F(CommDialogTest, AClickBesideTheFieldsChangesNothing) {
  fake_screen.mouse = true;
  type(keys::DOWN);
  type_speed("14400");
  type(keys::mouse(40, 20));
  comm_dialog.run();
  EXPECT_EQ(settings.PORTSPEED, 9600);
  EXPECT_EQ(device->line_drops(), 0);
  EXPECT_EQ(fake_screen.open_windows(), 5);
  EXPECT_EQ(fake_screen.mouse_switches, 2);  // reported while the dialog was up, and no longer
  EXPECT_FALSE(fake_screen.mouse_reporting);
}

TEST_F(CommDialogTest, TheSameSpeedAgainStillReprogramsTheLine) {
  type(keys::PGUP);
  comm_dialog.run();
  EXPECT_EQ(device->line_drops(), 1);
  EXPECT_TRUE(comm.port_is_open());
}

TEST_F(CommDialogTest, AnInvalidPortIsReplacedAndTheSpeedAppliedToTheCurrentPort) {
  type('5');
  type(keys::ENTER);
  type_speed("19200");
  type(keys::PGDN);
  type('x');  // for the notice
  comm_dialog.run();
  EXPECT_TRUE(shown("New comm port is NOT VALID!"));
  EXPECT_TRUE(shown("Substituting previous value(s)"));
  EXPECT_FALSE(shown("New port speed is NOT VALID!"));
  EXPECT_EQ(device->speed(), 19200);
  EXPECT_EQ(settings.COMMPORT, 1);
  EXPECT_EQ(settings.PORTSPEED, 19200);
}

TEST_F(CommDialogTest, AnInvalidSpeedOpensTheNewPortAtTheOldSpeed) {
  for (const char* speed : {"999999", ""}) {
    pictures.clear();
    int to = settings.COMMPORT == 1 ? 2 : 1;
    type('0' + to);
    type(keys::UP);  // to the speed field, the last
    type_speed(speed);
    type(keys::ENTER);
    type('x');
    comm_dialog.run();
    EXPECT_TRUE(shown("New port speed is NOT VALID!")) << speed;
    EXPECT_FALSE(shown("New comm port is NOT VALID!")) << speed;
    EXPECT_EQ(settings.COMMPORT, to);
    EXPECT_EQ(device->path(), settings.COMDEVICE[to - 1]);
    EXPECT_EQ(device->speed(), 9600);
  }
}

TEST_F(CommDialogTest, ANewPortThatCannotBeOpenedFallsBackToTheOldOne) {
  settings.COMDEVICE[2] = "/dev/none";
  refuse_path = "/dev/none";
  type('3');
  type(keys::PGDN);
  type('x');
  comm_dialog.run();
  EXPECT_TRUE(shown("Error opening new comm port!"));
  EXPECT_TRUE(shown("Cannot access device"));
  EXPECT_TRUE(shown("/dev/none: No such file or directory"));
  EXPECT_TRUE(shown("Returning to old comm port settings...."));
  EXPECT_TRUE(comm.port_is_open());
  EXPECT_EQ(device->path(), settings.COMDEVICE[0]);
  EXPECT_EQ(settings.COMMPORT, 1);
  comm.send_line("still here");
  EXPECT_EQ(sent_after(11), "still here\r");
  EXPECT_EQ(row(20).substr(0, 20), "F1=HELP COM1 9600 8N");
}

TEST_F(CommDialogTest, WhenTheOldPortIsGoneTooTheOperatorIsToldSo) {
  settings.COMDEVICE[1] = "/dev/none";
  settings.COMDEVICE[0] = "/dev/none";
  refuse_path = "/dev/none";
  type('2');
  type(keys::PGDN);
  type('x');
  comm_dialog.run();
  EXPECT_TRUE(shown("The old port cannot be opened either: Cannot access device"));
  EXPECT_FALSE(comm.port_is_open());
}
}  // namespace
