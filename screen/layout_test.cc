#include "screen/layout.h"

#include "tests/support/program_test.h"

namespace {
using LayoutTest = ProgramTest;

TEST_F(LayoutTest, StatusRowShowsPortSpeedVersionAndClock) {
  clock.set_time_of_day({2026, 12, 22, 14, 5, 9});
  build_layout();
  windows.updateclock();
  const std::string status = row(20);
  EXPECT_EQ(status.substr(0, 22), "F1=HELP COM1 9600 8N1 ");
  EXPECT_EQ(status.substr(29, 20), " Pelmor Version 1.0 ");
  EXPECT_EQ(status.substr(58, 11), "22 Dec 2026");
  EXPECT_EQ(status.substr(71, 8), "14:05:09");
  const Attr stat = make_attr(settings.STATFG, settings.STATBG);
  for (int col : {0, 22, 35, 57, 79}) EXPECT_EQ(fake_screen.attr_at(col, 20), stat) << col;
  EXPECT_EQ(fake_screen.attr_at(0, 0), make_attr(settings.MAINFG, settings.MAINBG));
  EXPECT_EQ(fake_screen.attr_at(0, 21), make_attr(settings.LOCALFG, settings.LOCALBG));
}

TEST_F(LayoutTest, PortTextDropsTheLineFormatAbove9600) {
  struct Case {
    int port;
    int32_t speed;
    const char* text;
  } cases[] = {{1, 9600, "F1=HELP COM1 9600 8N1"},
               {2, 300, "F1=HELP COM2 300 8N1"},
               {4, 9601, "F1=HELP COM4 9601"},
               {3, 115200, "F1=HELP COM3 115200"}};
  build_layout();
  for (auto c : cases) {
    settings.COMMPORT = static_cast<int16_t>(c.port);
    settings.PORTSPEED = c.speed;
    windows.show_port_status();
    std::string expected = c.text;
    expected.resize(22, ' ');
    EXPECT_EQ(row(20).substr(0, 22), expected);
  }
}

TEST_F(LayoutTest, AutobaudSwapsTheBarColoursAndBack) {
  build_layout();
  const Attr normal = make_attr(settings.STATFG, settings.STATBG);
  program.autobaud = true;
  windows.initbar(CMDWIN);
  EXPECT_EQ(fake_screen.attr_at(22, 20), make_attr(settings.STATBG, settings.STATFG));
  EXPECT_EQ(row(20).substr(29, 20), " Pelmor Version 1.0 ");
  program.autobaud = false;
  windows.initbar(CMDWIN);
  EXPECT_EQ(fake_screen.attr_at(40, 20), normal);
}

TEST_F(LayoutTest, ClockRedrawsTheTimeEachSecondAndTheDateEachHour) {
  clock.set_time_of_day({2026, 12, 31, 23, 59, 59});
  build_layout();
  windows.updateclock();
  EXPECT_EQ(row(20).substr(58, 11), "31 Dec 2026");
  // Within the same second nothing is drawn: scribble over it and look.
  platform.window_kit().put_at(layout.clock_window, 14, 0, "xxxxxxxx");
  windows.updateclock();
  EXPECT_EQ(row(20).substr(71, 8), "xxxxxxxx");
  clock.advance(1000);  // midnight: new hour, new day
  windows.updateclock();
  EXPECT_EQ(row(20).substr(58, 11), "01 Jan 2027");
  EXPECT_EQ(row(20).substr(71, 8), "00:00:00");
}

TEST_F(LayoutTest, LineStoreFollowsCapbuff) {
  settings.CAPBUFF = 0;
  build_layout();
  EXPECT_EQ(layout.records[0].store_ready, 0);
  EXPECT_NE(layout.records[0].window, NO_WINDOW);
  windows.free_line_store(0);

  layout = Layout{};
  settings.CAPBUFF = 5;
  build_layout();
  EXPECT_EQ(layout.records[0].store_ready, 1);
  EXPECT_EQ(layout.records[0].lines.capacity(), 5);
  EXPECT_EQ(windows.open_output_window(1), 1);  // only the top window may be opened
  windows.free_line_store(0);
  EXPECT_EQ(layout.records[0].store_ready, 0);
}

TEST_F(LayoutTest, DateAndTimeStrings) {
  clock.set_time_of_day({1993, 9, 1, 7, 3, 0});
  char date[12], time[9];
  windows.date_string(date);
  windows.time_string(time);
  EXPECT_STREQ(date, "01 Sep 1993");
  EXPECT_STREQ(time, "07:03:00");
}

TEST_F(LayoutTest, WindowErrorNoticeShowsThreeRowsForItsTicks) {
  build_layout();
  int64_t start = clock.now_ms();
  bool seen = false;
  clock.on_wait = [&](int64_t) {
    if (!seen && row(8).substr(21, 39) == "     SORRY, BUT I CAN'T OPEN           ") {
      seen = row(9).substr(21, 39) == "   THIS WINDOW FOR YOU....YOU HAVE     " &&
             row(10).substr(21, 35) == "   TOO MANY WINDOWS OPEN ALREADY!!!";
    }
  };
  windows.window_error_notice();
  EXPECT_TRUE(seen);
  EXPECT_EQ(clock.now_ms() - start, ticks_to_ms(90));
  EXPECT_EQ(row(8).substr(21, 10), std::string(10, ' '));  // gone again
}
}  // namespace
