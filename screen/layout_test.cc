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

// Where the operator's own text begins in a line goes with the line: the
// earliest column marked, gone when the line is emptied or its slot reused.
TEST(LineStoreTyped, MarksGoWithTheirLine) {
  LineStore store;
  ASSERT_TRUE(store.allocate(2, 10));
  EXPECT_EQ(store.typed_from(0), LineStore::NOT_TYPED);
  store.mark_typed(0, 4);
  store.mark_typed(0, 6);
  store.mark_typed(1, 0);
  EXPECT_EQ(store.typed_from(0), 4);
  store.drop_oldest();  // line 1 becomes line 0, the freed slot the new line 1
  EXPECT_EQ(store.typed_from(0), 0);
  EXPECT_EQ(store.typed_from(1), LineStore::NOT_TYPED);
  store.clear_line(0);
  EXPECT_EQ(store.typed_from(0), LineStore::NOT_TYPED);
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

namespace {
bool same(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(LayoutPlaces, DesignAtTheTopLeftFillTakesTheTerminal) {
  struct Case {
    ScreenMode mode;
    int cols, rows;
    LayoutPlaces want;
  } cases[] = {
      {ScreenMode::DESIGN, 80, 25, {{0, 0, 79, 19}, {0, 20, 21, 20}, {22, 20, 56, 20}, {57, 20, 79, 20}, {0, 21, 79, 24}}},
      {ScreenMode::DESIGN, 120, 40, {{0, 0, 79, 19}, {0, 20, 21, 20}, {22, 20, 56, 20}, {57, 20, 79, 20}, {0, 21, 79, 24}}},
      {ScreenMode::FILL, 80, 25, {{0, 0, 79, 19}, {0, 20, 21, 20}, {22, 20, 56, 20}, {57, 20, 79, 20}, {0, 21, 79, 24}}},
      {ScreenMode::FILL, 80, 24, {{0, 0, 79, 18}, {0, 19, 21, 19}, {22, 19, 56, 19}, {57, 19, 79, 19}, {0, 20, 79, 23}}},
      {ScreenMode::FILL, 120, 40,
       {{0, 0, 119, 34}, {0, 35, 21, 35}, {22, 35, 96, 35}, {97, 35, 119, 35}, {0, 36, 119, 39}}},
  };
  for (const Case& c : cases) {
    const LayoutPlaces p = layout_places(c.mode, c.cols, c.rows);
    const std::string at = std::to_string(c.cols) + "x" + std::to_string(c.rows);
    EXPECT_TRUE(same(p.output, c.want.output)) << at;
    EXPECT_TRUE(same(p.port, c.want.port)) << at;
    EXPECT_TRUE(same(p.bar, c.want.bar)) << at;
    EXPECT_TRUE(same(p.clock, c.want.clock)) << at;
    EXPECT_TRUE(same(p.local, c.want.local)) << at;
  }
}

// Pop-ups keep to the middle of the output window, forms to the middle of
// the screen; a form is cut to 24 rows, a pop-up to the output window's rows,
// a pop-up off the screen stays off.
TEST(PopupPlace, MiddleOfTheOutputWindowOrOfTheScreen) {
  struct Case {
    int cols, rows;
    Rect design, want;
  } cases[] = {
      {80, 25, POPUP_RECT, POPUP_RECT},
      {80, 25, FULL_SCREEN_RECT, FULL_SCREEN_RECT},
      {80, 24, POPUP_RECT, POPUP_RECT},
      {80, 24, FULL_SCREEN_RECT, {0, 0, 79, 23}},
      {80, 24, {0, 0, 79, 19}, {0, 0, 79, 18}},  // the whole output window: the status row stays
      {120, 40, {0, 0, 79, 19}, {20, 7, 99, 26}},
      {120, 40, POPUP_RECT, {40, 14, 80, 18}},
      {120, 40, FULL_SCREEN_RECT, {20, 7, 99, 31}},
      {120, 40, {2, 2, 77, 12}, {22, 9, 97, 19}},
      {80, 25, {70, 7, 90, 11}, {70, 7, 90, 11}},
  };
  for (const Case& c : cases) {
    const Rect r = popup_place(c.design, layout_places(ScreenMode::FILL, c.cols, c.rows), c.cols, c.rows);
    EXPECT_TRUE(same(r, c.want)) << c.cols << "x" << c.rows << ": " << r.left << "," << r.top << "," << r.right << ","
                                 << r.bottom;
  }
  EXPECT_TRUE(same(popup_place(POPUP_RECT, layout_places(ScreenMode::DESIGN, 120, 40), 120, 40), POPUP_RECT));
  EXPECT_TRUE(same(popup_place(FULL_SCREEN_RECT, layout_places(ScreenMode::DESIGN, 120, 40), 120, 40), FULL_SCREEN_RECT));
}

using LayoutResizeTest = ProgramTest;

// A larger screen: the windows laid out again, the stored lines shown anew
// broken at the new width, the typing window's text kept.
TEST_F(LayoutResizeTest, TheLayoutFollowsTheScreenAndRedrawsTheStore) {
  build_layout();
  std::string wide(100, 'w');
  for (int i = 0; i < 100; ++i) wide[i] = static_cast<char>('a' + i % 26);
  for (int i = 0; i < 30; ++i) receive.receive_text("line " + std::to_string(i) + "\r\n");
  receive.receive_text(wide + "\r\npart");
  fake_screen.put(layout.local_window, "typed_");
  EXPECT_EQ(row(17).substr(0, 79), wide.substr(0, 79));

  fake_screen.resize(120, 40);
  windows.updateclock();
  EXPECT_EQ(row(35).substr(0, 7), "F1=HELP");
  EXPECT_EQ(row(36).substr(0, 6), "typed_");
  for (int i = 0; i < 30; ++i) EXPECT_EQ(row(i).substr(0, 8), ("line " + std::to_string(i) + "   ").substr(0, 8)) << i;
  EXPECT_EQ(row(30).substr(0, 100), wide);
  EXPECT_EQ(row(31).substr(0, 5), "part ");
  EXPECT_EQ(fake_screen.attr_at(119, 0), make_attr(settings.MAINFG, settings.MAINBG));

  fake_screen.resize(80, 24);
  windows.updateclock();
  EXPECT_EQ(row(19).substr(0, 7), "F1=HELP");
  EXPECT_EQ(row(20).substr(0, 6), "typed_");
  EXPECT_EQ(row(18).substr(0, 5), "part ");
  EXPECT_EQ(row(17).substr(0, 21), wide.substr(79));
  EXPECT_EQ(row(16).substr(0, 79), wide.substr(0, 79));
  EXPECT_EQ(row(0).substr(0, 8), "line 14 ");

  // Received text goes on from the part line.
  receive.receive_text(" more\r\n");
  EXPECT_EQ(row(17).substr(0, 10), "part more ");
}

// The classic layout (SCREEN DESIGN) stays where it is, whatever the screen.
// The date drawn each hour leaves the cursor in the typing window.
TEST_F(LayoutResizeTest, TheHourlyDateLeavesTheCursorWhereItWas) {
  build_layout();
  fake_screen.goto_xy(layout.local_window, 3, 0);
  clock.set_time_of_day({2026, 12, 22, 15, 0, 0});
  windows.updateclock();
  EXPECT_EQ(fake_screen.cursor_window(), layout.local_window);
  EXPECT_EQ(fake_screen.cursor_col(layout.local_window), 3);
}

TEST_F(LayoutResizeTest, TheDesignLayoutStaysAtTheTopLeft) {
  settings.SCREEN = ScreenMode::DESIGN;
  build_layout();
  receive.receive_text("kept\r\n");
  fake_screen.resize(120, 40);
  windows.updateclock();
  EXPECT_EQ(row(20).substr(0, 7), "F1=HELP");
  EXPECT_EQ(row(0).substr(0, 5), "kept ");
  EXPECT_EQ(row(35).substr(0, 7), std::string(7, ' '));
}
}  // namespace
