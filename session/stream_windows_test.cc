// The windows of the streams: each its own text, store, log and contact, the
// shown one chosen with ALT-0..9, the status row's marks.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/keys.h"
#include "logging/window_log.h"
#include "session/key_table.h"
#include "session/receive_pump.h"
#include "tests/support/program_test.h"

namespace {
namespace fs = std::filesystem;

struct StreamWindowsTest : ProgramTest {
  fs::path old_dir, dir;
  void SetUp() override {
    ProgramTest::SetUp();
    settings.TNC = TncMode::KISS;
    old_dir = fs::current_path();
    char name[] = "/tmp/pelmor-stream-windows-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
    fs::current_path(dir);
    build_layout();
  }
  void TearDown() override {
    session_log.close_session_logs_quietly();
    ProgramTest::TearDown();
    fs::current_path(old_dir);
    fs::remove_all(dir);
  }
  void link(int n, const std::string& text) { pump.pump_window_text(n, text, true); }
  void data(int n, const std::string& text) { pump.pump_window_text(n, text, false); }
  void alt(char digit) { session.key_table.run(keys::alt_digit_scan(digit)); }
  std::string bar() const { return row(20).substr(22, 35); }
  std::string stored(int n, int line) const { return layout.records[n].lines.line(line); }
  int beeps() const {
    int n = 0;
    for (auto& s : speaker.segments) n += s.hz == 500 && s.ms == 200;
    return n;
  }
  std::string file(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(StreamWindowsTest, TheFirstLinkIsShownAtOnceAndASecondCallerIsAnnouncedWithItsKey) {
  link(0, "cmd:");
  EXPECT_EQ(bar(), "        Pelmor Version 1.0         ");
  link(1, "*** CONNECTED to N0BBB\r\n");
  EXPECT_EQ(layout.current_window, 1);
  EXPECT_EQ(row(0).substr(0, 22), "*** CONNECTED to N0BBB");
  EXPECT_NE(bar().find("0 [1:N0BBB]"), std::string::npos) << bar();

  std::string popup[3];
  int popups = 0;
  bool up = false;
  clock.on_wait = [&](int64_t) {
    const bool now_up = row(8).find("INCOMING CONNECT") != std::string::npos;
    popups += now_up && !up;
    up = now_up;
    if (now_up)
      for (int i = 0; i < 3; ++i) popup[i] = row(8 + i).substr(21, 39);
  };
  // The stream's window and then the command window have the link message.
  link(2, "\a*** CONNECTED to N0CCC-2\r\n");
  link(0, "\r\n\a*** CONNECTED to N0CCC-2\r\n");
  clock.on_wait = nullptr;
  EXPECT_EQ(popups, 1);
  EXPECT_NE(popup[1].find("N0CCC-2"), std::string::npos) << popup[1];
  EXPECT_NE(popup[2].find("ALT-2"), std::string::npos) << popup[2];
  data(2, "hello from ccc\r\n");
  EXPECT_EQ(layout.current_window, 1);  // the operator's conversation stays in front
  EXPECT_EQ(row(0).substr(0, 22), "*** CONNECTED to N0BBB");
  EXPECT_NE(bar().find("0* [1:N0BBB] 2:N0CCC-2*"), std::string::npos) << bar();

  alt('2');
  EXPECT_EQ(row(0).substr(0, 24), "*** CONNECTED to N0CCC-2");
  EXPECT_EQ(row(1).substr(0, 14), "hello from ccc");
  EXPECT_NE(bar().find("0* 1:N0BBB [2:N0CCC-2]"), std::string::npos) << bar();
  alt('0');
  EXPECT_EQ(row(0).substr(0, 4), "cmd:");
  EXPECT_NE(bar().find("[0] 1:N0BBB 2:N0CCC-2"), std::string::npos) << bar();

  link(1, "*** DISCONNECTED\r\n");
  link(2, "*** DISCONNECTED\r\n");
  EXPECT_EQ(bar(), "        Pelmor Version 1.0         ");  // the bar is back once no link stands
  alt('2');
  EXPECT_EQ(row(2).substr(0, 16), "*** DISCONNECTED");
  EXPECT_EQ(beeps(), 0);
}

TEST_F(StreamWindowsTest, EachWindowKeepsItsOwnLinesAndAPeersBellIsNoConnect) {
  link(3, "*** CONNECTED to N0DDD\r\n");
  data(3, "\a*** CONNECTED to FAKE\r\n");  // a peer's text: no notice, no station
  data(0, "monitor line\r\n");
  EXPECT_EQ(layout.records[3].station, "N0DDD");
  EXPECT_EQ(stored(3, 1), "\a*** CONNECTED to FAKE");  // a peer's BEL is a glyph
  EXPECT_EQ(stored(0, 0), "monitor line");
  EXPECT_EQ(layout.records[0].current_line, 1);
  EXPECT_EQ(layout.records[3].current_line, 2);
  EXPECT_NE(bar().find("0* [3:N0DDD]"), std::string::npos) << bar();
  // ALT-C clears only the shown window.
  session.key_table.run(keys::alt_scan('C'));
  EXPECT_EQ(row(0).substr(0, 5), "     ");
  alt('0');
  EXPECT_EQ(row(0).substr(0, 12), "monitor line");
}

// UP scrolls back the shown window's own store, not the command window's.
TEST_F(StreamWindowsTest, UpBrowsesTheShownWindowsStore) {
  link(3, "*** CONNECTED to N0DDD\r\n");
  data(3, "ddd speaks\r\n");
  data(0, "monitor line\r\n");
  ASSERT_EQ(layout.current_window, 3);
  std::vector<std::string> picture;
  clock.on_wait = [&](int64_t) {
    if (keyboard.pending()) return;
    if (picture.empty())
      for (int r = 0; r <= 20; ++r) picture.push_back(row(r));
    keyboard.type(keys::ESC);
  };
  keyboard.type(keys::UP);
  main_loop.iowatch_pass();
  clock.on_wait = nullptr;
  ASSERT_FALSE(picture.empty());
  std::string text;
  for (const std::string& r : picture) text += r + "\n";
  ASSERT_NE(picture[20].find("SCROLLBACK"), std::string::npos) << text;  // the viewer, not the window
  EXPECT_NE(text.find("ddd speaks"), std::string::npos) << text;
  EXPECT_EQ(text.find("monitor line"), std::string::npos) << text;
}

TEST_F(StreamWindowsTest, WithACommandModeTncThereIsOneWindowAndTheDigitsBeep) {
  settings.TNC = TncMode::COMMAND;
  alt('2');
  alt('0');  // the command window is always there
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(layout.current_window, 0);
  data(2, "text of a stream that cannot be\r\n");
  EXPECT_EQ(stored(0, 0), "text of a stream that cannot be");
  EXPECT_EQ(fake_screen.open_windows(), 5);
}

TEST_F(StreamWindowsTest, AStreamWindowsLogHoldsOnlyItsTrafficAndIsOfferedTheStationsName) {
  link(2, "*** CONNECTED to N0BBB-3\r\n");
  keyboard.type_text("\r");  // the offered name as it stands
  session.key_table.run(keys::alt_scan('L'));
  ASSERT_TRUE(window_logs.record(2).flags & LOGGING_FLAG);
  data(2, "from bbb\r\n");
  data(1, "from another\r\n");
  data(0, "monitor\r\n");
  pump.pump_local_text("to bbb");
  session.key_table.run(keys::alt_scan('L'));
  const std::string log = file("n0bbb-3.log");
  EXPECT_NE(log.find("*******  And thus did speak YOUR TNC  ********\r\nfrom bbb\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("********  And thus did YOU speak  ********\r\nto bbb\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("another"), std::string::npos) << log;
  EXPECT_EQ(log.find("monitor"), std::string::npos) << log;
}

TEST_F(StreamWindowsTest, EachWindowsQsoFormKeepsItsTextsAndAltWInsertsItsStation) {
  link(2, "*** CONNECTED to N0BBB\r\n");
  // ALT-W in the call sign field, then ESC; ESC at the save's name keeps it.
  keyboard.type({keys::ALT('W'), keys::ESC, keys::ESC});
  qso_form.qso_form();
  EXPECT_STREQ(qso_text(window_logs.record(2).qso, 0), "N0BBB");
  alt('0');
  keyboard.type({keys::ALT('W'), 'x', keys::ESC, keys::ESC});
  qso_form.qso_form();
  EXPECT_EQ(beeps(), 1);  // the command window has no station
  EXPECT_STREQ(qso_text(window_logs.record(0).qso, 0), "x");
  alt('2');
  keyboard.type({keys::ESC, keys::ESC});
  qso_form.qso_form();
  EXPECT_STREQ(qso_text(window_logs.record(2).qso, 0), "N0BBB");
}
}  // namespace
