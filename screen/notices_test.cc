#include "screen/notices.h"

#include <filesystem>

#include "kit/keys.h"
#include "tests/support/program_test.h"

namespace {
struct NoticesTest : ProgramTest {
  // Runs `show` and captures the screen while it waits for its key.
  template <typename F>
  std::vector<std::string> screen_while_waiting(F show, int key = 'x') {
    std::vector<std::string> rows;
    clock.on_wait = [&](int64_t) {
      if (rows.empty()) {
        for (int r = 0; r < SCREEN_ROWS; ++r) rows.push_back(row(r));
        keyboard.type(key);
      }
    };
    show();
    clock.on_wait = nullptr;
    return rows;
  }
};

TEST_F(NoticesTest, NoticeRectsFollowTheTextWidth) {
  struct Case {
    int width, top, rows;
    Rect rect;
  } cases[] = {{24, 3, 1, {26, 3, 54, 5}},   // "123456 bytes of free RAM"
               {29, 3, 2, {23, 3, 57, 6}},   // press any key, short message
               {23, 3, 1, {26, 3, 54, 5}}};  // odd widths round up
  for (auto c : cases) {
    Rect r = notice_rect(c.width, c.top, c.rows);
    EXPECT_EQ(r.left, c.rect.left);
    EXPECT_EQ(r.top, c.rect.top);
    EXPECT_EQ(r.right, c.rect.right);
    EXPECT_EQ(r.bottom, c.rect.bottom);
  }
}

TEST_F(NoticesTest, HelpListsEveryCommandInItsRow) {
  build_layout();
  auto rows = screen_while_waiting([&] { notices.show_help(); });
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0].substr(22, 35), "< Pelmor --- Main Command Listing >");
  std::string alt_a = " ALT-A      Setup to AUTOBAUD TNC (chars sent to TNC IMMEDIATELY)";
  alt_a.resize(78, ' ');
  EXPECT_EQ(rows[2].substr(1, 78), alt_a);
  EXPECT_EQ(rows[17].substr(1, 28), " UP-ARROW   Scrollback      ");
  EXPECT_EQ(rows[16].substr(1, 28), " F1         This help screen");
  EXPECT_EQ(rows[19].substr(1, 78), std::string(78, '\xCD'));
  EXPECT_EQ(rows[20].substr(27, 26), "Press any key to exit HELP");
  EXPECT_EQ(rows[21].substr(1, 78), std::string(78, '\xCD'));
  EXPECT_EQ(fake_screen.attr_at(0, 0), make_attr(settings.MAINFG, settings.MAINBG));  // closed again
}

TEST_F(NoticesTest, InfoNamesTheFlowControlInUse) {
  build_layout();
  const std::pair<FlowControl, std::string> cases[] = {
      {FlowControl::RTSCTS, "with RTS/CTS hardware flow control."},
      {FlowControl::NONE, "without flow control."},
      {FlowControl::XONXOFF, "with XON/XOFF software flow control."},
  };
  for (const auto& [flow, sentence] : cases) {
    settings.FLOW = flow;
    auto rows = screen_while_waiting([&] { notices.show_info(); });
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_NE(rows[12].find("The serial line runs at 8 data bits"), std::string::npos) << rows[12];
    EXPECT_NE(rows[13].find(sentence), std::string::npos) << sentence << "|" << rows[13];
    EXPECT_EQ(rows[13].find("hardware") != std::string::npos, flow == FlowControl::RTSCTS) << rows[13];
  }
}

// The file really read and the device really used, not the names of old.
TEST_F(NoticesTest, InfoNamesTheSettingsFileReadAndTheDevice) {
  build_layout();
  const std::string here = std::filesystem::current_path().string();
  const std::string deep = "/home/op/" + std::string(90, 'd') + "/pelmor.cfg";
  const struct {
    std::string source;
    int port;
    std::string device;
    std::vector<std::string> shown;  // rows 9, 10, 15, 16 of the screen
  } cases[] = {
      {"pelmor.cfg", 1, "/dev/ttyS0",
       {"The settings were read from", here + "/pelmor.cfg.", "COM1 at 9600 bit/s is the device", "/dev/ttyS0."}},
      {"/home/op/.config/pelmor/pelmor.cfg", 2, "/dev/ttyUSB0",
       {"The settings were read from", "/home/op/.config/pelmor/pelmor.cfg.", "COM2 at 9600 bit/s is the device",
        "/dev/ttyUSB0."}},
      {"", 1, "/dev/pts/7",
       {"No settings file could be read: the default settings are in use.", "", "COM1 at 9600 bit/s is the device",
        "/dev/pts/7."}},
      {deep, 1, "/dev/ttyS0", {"The settings were read from", "..." + deep.substr(deep.size() - 73) + "."}},
      // Raw TCP has no speed; RFC 2217 sets the far port's.
      {"pelmor.cfg", 1, "socket://127.0.0.1:4000",
       {"The settings were read from", here + "/pelmor.cfg.", "COM1, raw TCP with no speed to set, is",
        "socket://127.0.0.1:4000."}},
      {"pelmor.cfg", 3, "rfc2217://[::1]:4001",
       {"The settings were read from", here + "/pelmor.cfg.", "COM3 at 9600 bit/s is the device", "rfc2217://[::1]:4001."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    settings.SOURCE = c.source;
    settings.COMMPORT = static_cast<int16_t>(c.port);
    settings.COMDEVICE[c.port - 1] = c.device;
    auto rows = screen_while_waiting([&] { notices.show_info(); });
    ASSERT_EQ(rows.size(), 25u);
    const int at[] = {9, 10, 15, 16};
    for (size_t i = 0; i < c.shown.size(); ++i) {
      std::string inside = rows[at[i]].substr(1, 78);
      size_t first = inside.find_first_not_of(' ');
      std::string text = first == std::string::npos ? "" : inside.substr(first, inside.find_last_not_of(' ') + 1 - first);
      EXPECT_EQ(text, c.shown[i]) << "row " << at[i];
    }
    EXPECT_EQ(rows[9].find("pelmor.cfg in the"), std::string::npos);
  }
  settings = Settings{};
}

TEST_F(NoticesTest, InfoSaysTheTncMode) {
  build_layout();
  const std::pair<TncMode, std::string> cases[] = {
      {TncMode::COMMAND, "The TNC has a command interpreter of its own (TNC COMMAND)."},
      {TncMode::KISS, "The TNC speaks KISS: Pelmor's own TNC runs over it (TNC KISS)."},
  };
  for (const auto& [mode, sentence] : cases) {
    settings.TNC = mode;
    auto rows = screen_while_waiting([&] { notices.show_info(); });
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_NE(rows[17].find(sentence), std::string::npos) << sentence << "|" << rows[17];
    EXPECT_NE(rows[18].find("Press F1 in the terminal"), std::string::npos) << rows[18];
  }
  settings = Settings{};
}

TEST_F(NoticesTest, TitleScreenTextsStartInTheirColumns) {
  auto rows = screen_while_waiting([&] { notices.title_screen(); }, keys::F(5));
  EXPECT_EQ(rows[11].substr(30, 14), "(Version 1.00)");
  EXPECT_EQ(rows[23].substr(26, 27), "Press any key to begin.....");
  EXPECT_EQ(rows[3][4], '\xDB');
  EXPECT_EQ(keyboard.pending(), 0u);  // the extended key was taken whole
  EXPECT_EQ(fake_screen.open_windows(), 0);
}

TEST_F(NoticesTest, EchoToggleShowsTheNewStateForTwentyTicks) {
  build_layout();
  std::string shown;
  clock.on_wait = [&](int64_t) {
    if (shown.empty()) shown = row(8).substr(26, 19);
  };
  int64_t start = clock.now_ms();
  notices.toggle_echo();
  EXPECT_TRUE(echo_on);
  EXPECT_EQ(shown, " local echo is ON  ");
  EXPECT_EQ(clock.now_ms() - start, ticks_to_ms(20));
  shown.clear();
  notices.toggle_echo();
  EXPECT_FALSE(echo_on);
  EXPECT_EQ(shown, " local echo is OFF ");
}

TEST_F(NoticesTest, PressAnyKeyOnTheConsoleBeforeWindowMode) {
  program.window_mode = false;
  keyboard.type(keys::UP);
  notices.press_any_key("About to call setdefaults()");
  EXPECT_EQ(console.output, "About to call setdefaults()\npress any key to continue....\n");
  EXPECT_EQ(keyboard.pending(), 0u);
}

TEST_F(NoticesTest, PressAnyKeyInAWindowIsCentredOnItsLongerText) {
  build_layout();
  auto rows = screen_while_waiting([&] { notices.press_any_key("short"); });
  EXPECT_EQ(rows[3][23], '\xC9');
  EXPECT_EQ(rows[3][57], '\xBB');
  EXPECT_EQ(rows[5].substr(26, 29), "press any key to continue....");
}

TEST_F(NoticesTest, WaitKeyRunsTheClockAndReturnsZeroForExtendedKeys) {
  build_layout();
  LentTestWaitRoutines routines{wait_state};
  routines.on_idle = [&] { windows.updateclock(); };  // as the start-up leaves it for the main loop
  clock.set_time_of_day({2026, 1, 1, 10, 0, 0});
  clock.on_wait = [&](int64_t now) {
    if (now >= 2500 && keyboard.pending() == 0) keyboard.type(keys::PGUP);
  };
  EXPECT_EQ(notices.wait_key(), 0);
  EXPECT_EQ(row(20).substr(71, 8), "10:00:03");  // the second in which the key came
}

TEST_F(NoticesTest, DrawBoxFramesItsRectangleOnThePlainScreen) {
  program.window_mode = false;
  notices.draw_box(1, 1, 3, 4);
  EXPECT_EQ(console.row_text(1), "\xC9\xCD\xCD\xBB");
  EXPECT_EQ(console.row_text(2), "\xBA  \xBA");
  EXPECT_EQ(console.row_text(3), "\xC8\xCD\xCD\xBC");
}
}  // namespace
