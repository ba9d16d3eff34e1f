// The screen layout: output window, status row with its clock, typing window,
// their colours, and how the layout sits in and follows the terminal.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "tests/pelmor_session.h"

using namespace pc;

namespace {

constexpr const char* MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string today() {
  time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  char text[16];
  snprintf(text, sizeof text, "%02d %s %04d", local.tm_mday, MONTHS[local.tm_mon], local.tm_year + 1900);
  return text;
}

// The status row as the layout draws it, with the TNC's text on the top row.
void expect_layout(TerminalUnderTest& t, const std::string& port_text, const std::string& typing = "_") {
  EXPECT_EQ(text_at(t, 20, 0, 22), port_text + std::string(22 - port_text.size(), ' ')) << t.screen_dump();
  EXPECT_EQ(text_at(t, 20, 22, 35), std::string(7, ' ') + " Pelmor Version 1.0 " + std::string(8, ' '));
  EXPECT_TRUE(std::regex_match(text_at(t, 20, 57, 23), std::regex(" \\d\\d [A-Z][a-z]{2} \\d{4}  \\d\\d:\\d\\d:\\d\\d ")))
      << "clock window: [" << text_at(t, 20, 57, 23) << "]";
  EXPECT_EQ(t.row_text(21), typing) << t.screen_dump();
}

TEST(Layout, StatusRowOutputAndTypingWindowsInTheirPlacesAndColours) {
  PelmorSession s;
  ASSERT_TRUE(s.start_session());
  TerminalUnderTest& t = s.t();
  s.tnc.send("cmd:");
  ASSERT_TRUE(t.wait_for_row(0, "cmd:"));
  ASSERT_TRUE(t.wait_until([&] { return t.glyph(20, 78) != U' '; })) << t.screen_dump();

  expect_layout(t, "F1=HELP COM1 9600 8N1");
  std::string before = today();
  std::string date = text_at(t, 20, 58, 11);
  EXPECT_TRUE(date == before || date == today()) << date;

  // Defaults: STAT blue on light grey, MAIN light blue on black, LOCAL green on black.
  EXPECT_EQ(colour_mismatch(t, 20, 0, 79, BLUE, LIGHTGRAY), "");
  EXPECT_EQ(colour_mismatch(t, 0, 0, 3, LIGHTBLUE, BLACK), "");
  EXPECT_EQ(colour_mismatch(t, 21, 0, 0, GREEN, BLACK), "");
  for (int row : {0, 10, 19}) EXPECT_EQ(t.bg(row, 79), terminal(BLACK)) << "row " << row;
  for (int row : {21, 24}) EXPECT_EQ(t.bg(row, 40), terminal(BLACK)) << "row " << row;
}

TEST(Layout, ClockTicks) {
  PelmorSession s;
  ASSERT_TRUE(s.start_session());
  TerminalUnderTest& t = s.t();
  ASSERT_TRUE(t.wait_until([&] { return t.glyph(20, 78) != U' '; })) << t.screen_dump();
  std::string first = text_at(t, 20, 71, 8);
  ASSERT_TRUE(t.wait_until([&] { return text_at(t, 20, 71, 8) != first; }, 3000)) << first;
  std::string second = text_at(t, 20, 71, 8);
  EXPECT_TRUE(std::regex_match(second, std::regex("\\d\\d:\\d\\d:\\d\\d"))) << second;
  EXPECT_EQ(t.glyph(20, 70), U' ');
  EXPECT_EQ(t.glyph(20, 79), U' ');
}

struct SpeedCase {
  const char* config;
  const char* port_text;
};

class PortText : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(PortText, EndsIn8N1OnlyUpTo9600) {
  PelmorSession s;
  ASSERT_TRUE(s.start_session({.config = GetParam().config}));
  s.t().wait_for_row(20, GetParam().port_text);
  EXPECT_EQ(text_at(s.t(), 20, 0, 22), std::string(GetParam().port_text) +
                                           std::string(22 - std::string(GetParam().port_text).size(), ' '))
      << s.t().screen_dump();
}

INSTANTIATE_TEST_SUITE_P(Speeds, PortText,
                         ::testing::Values(SpeedCase{"PORTSPEED 1200\n", "F1=HELP COM1 1200 8N1"},
                                           SpeedCase{"PORTSPEED 9600\n", "F1=HELP COM1 9600 8N1"},
                                           SpeedCase{"PORTSPEED 19200\n", "F1=HELP COM1 19200"},
                                           SpeedCase{"PORTSPEED 115200\n", "F1=HELP COM1 115200"}));

TEST(Layout, ColorLinesRecolourTheirWindows) {
  PelmorSession s;
  ASSERT_TRUE(s.start_session({.config = "COLOR STATFG WHITE\n"
                                         "color statbg red\n"
                                         "COLOR MAINFG YELLOW\n"
                                         "COLOR MAINBG BLUE\n"
                                         "COLOR LOCALFG LIGHTCYAN\n"
                                         "COLOR LOCALBG BROWN\n"}));
  TerminalUnderTest& t = s.t();
  s.tnc.send("cmd:");
  ASSERT_TRUE(t.wait_for_row(0, "cmd:"));
  EXPECT_EQ(colour_mismatch(t, 20, 0, 79, WHITE, RED), "");
  EXPECT_EQ(colour_mismatch(t, 0, 0, 3, YELLOW, BLUE), "");
  EXPECT_EQ(t.bg(19, 79), terminal(BLUE));
  EXPECT_EQ(colour_mismatch(t, 21, 0, 0, LIGHTCYAN, BROWN), "");
  EXPECT_EQ(t.bg(24, 79), terminal(BROWN));
}

TEST(Layout, AltASwapsTheVersionBarColoursAndBack) {
  PelmorSession s;
  ASSERT_TRUE(s.start_session());
  TerminalUnderTest& t = s.t();
  auto bar_is = [&](int fg, int bg) { return colour_mismatch(t, 20, 22, 56, fg, bg).empty(); };
  ASSERT_TRUE(bar_is(BLUE, LIGHTGRAY)) << colour_mismatch(t, 20, 22, 56, BLUE, LIGHTGRAY);

  t.send(keys::alt('a'));
  EXPECT_TRUE(t.wait_until([&] { return bar_is(LIGHTGRAY, BLUE); })) << colour_mismatch(t, 20, 22, 56, LIGHTGRAY, BLUE);
  t.wait_quiet(100);
  EXPECT_EQ(text_at(t, 20, 29, 20), " Pelmor Version 1.0 ");
  EXPECT_EQ(colour_mismatch(t, 20, 0, 21, BLUE, LIGHTGRAY), "") << "port window";
  EXPECT_EQ(colour_mismatch(t, 20, 57, 79, BLUE, LIGHTGRAY), "") << "clock window";

  t.send(keys::alt('a'));
  EXPECT_TRUE(t.wait_until([&] { return bar_is(BLUE, LIGHTGRAY); })) << colour_mismatch(t, 20, 22, 56, BLUE, LIGHTGRAY);
  t.wait_quiet(100);
  EXPECT_EQ(text_at(t, 20, 29, 20), " Pelmor Version 1.0 ");
}

TEST(Layout, LargerTerminalHoldsTheDesignLayoutAtTheTopLeft) {
  PelmorSession s;
  ASSERT_TRUE(s.start_session({.config = "SCREEN DESIGN\n", .size = {30, 100}}));
  TerminalUnderTest& t = s.t();
  s.tnc.send("cmd:");
  ASSERT_TRUE(t.wait_for_row(0, "cmd:"));
  ASSERT_TRUE(t.wait_until([&] { return t.glyph(20, 78) != U' '; })) << t.screen_dump();
  expect_layout(t, "F1=HELP COM1 9600 8N1");
  EXPECT_EQ(text_at(t, 0, 0, 4), "cmd:");
  for (int row = 0; row < 25; ++row) EXPECT_EQ(text_at(t, row, 80, 20), std::string(20, ' ')) << "row " << row;
  for (int row = 25; row < 30; ++row) EXPECT_EQ(t.row_text(row), "") << "row " << row;
  EXPECT_NE(t.bg(20, 80), terminal(LIGHTGRAY));
}

// Shrinking the terminal cuts the picture; growing it again shows it whole only
// if the program draws it anew.
TEST(Layout, ResizeRedrawsTheLayout) {
  PelmorSession s;
  ASSERT_TRUE(s.start_session({.config = "SCREEN DESIGN\n"}));
  TerminalUnderTest& t = s.t();
  s.tnc.send("cmd:");
  ASSERT_TRUE(t.wait_for_row(0, "cmd:"));
  t.send("abc");
  ASSERT_TRUE(t.wait_for_row(21, "abc_"));

  t.resize({20, 70});
  t.wait_quiet(300);
  t.resize({25, 80});
  EXPECT_TRUE(t.wait_for_row(20, "Pelmor Version 1.0")) << t.screen_dump();
  EXPECT_TRUE(t.wait_until([&] { return t.glyph(20, 78) != U' '; })) << t.screen_dump();
  t.wait_quiet(100);
  expect_layout(t, "F1=HELP COM1 9600 8N1", "abc_");
  EXPECT_EQ(text_at(t, 0, 0, 4), "cmd:");
  EXPECT_EQ(colour_mismatch(t, 20, 0, 79, BLUE, LIGHTGRAY), "");

  t.resize({30, 100});
  EXPECT_TRUE(t.wait_until([&] { return text_at(t, 20, 0, 7) == "F1=HELP"; })) << t.screen_dump();
  t.send("d\r");
  EXPECT_TRUE(s.tnc.wait_for_bytes("abcd\r"));
}

// Too small for the layout mid-session: the start-up's notice, broken at
// blanks to what room there is; large enough again, everything drawn anew,
// what came meanwhile included.
TEST(Layout, ShrunkBelowTheDesignLayoutSaysSoUntilItFitsAgain) {
  PelmorSession s;
  ASSERT_TRUE(s.start_session({.config = "SCREEN DESIGN\n"}));
  TerminalUnderTest& t = s.t();
  t.send("abc");
  ASSERT_TRUE(t.wait_for_row(21, "abc_"));

  t.resize({20, 40});
  ASSERT_TRUE(t.wait_for_row(0, "Pelmor needs a terminal of at least 80")) << t.screen_dump();
  EXPECT_EQ(t.row_text(0), "Pelmor needs a terminal of at least 80 x") << t.screen_dump();
  EXPECT_EQ(t.row_text(1), "25; this one is 40 x 20.") << t.screen_dump();
  for (int row = 2; row < 20; ++row) EXPECT_EQ(t.row_text(row), "") << t.screen_dump();
  s.tnc.send("while small\r\n");
  t.wait_quiet(300);
  EXPECT_EQ(t.row_text(0), "Pelmor needs a terminal of at least 80 x") << "drawn over the notice\n" << t.screen_dump();
  EXPECT_EQ(t.row_text(1), "25; this one is 40 x 20.") << t.screen_dump();

  // One row short: the hint how to get it, too.
  t.resize({24, 80});
  ASSERT_TRUE(t.wait_for_text("this one is 80 x 24.")) << t.screen_dump();
  EXPECT_TRUE(t.wait_for_text("To get the 25th row, make the window one row taller, or start the terminal at"))
      << t.screen_dump();

  t.resize({25, 80});
  ASSERT_TRUE(t.wait_for_row(20, "Pelmor Version 1.0")) << t.screen_dump();
  EXPECT_TRUE(t.wait_for_row(0, "while small")) << t.screen_dump();
  EXPECT_TRUE(t.wait_for_row(21, "abc_")) << t.screen_dump();
  EXPECT_TRUE(t.wait_until([&] { return t.glyph(20, 78) != U' '; })) << t.screen_dump();
  for (int row = 1; row < 20; ++row) EXPECT_EQ(t.row_text(row).find("Pelmor needs"), std::string::npos) << t.screen_dump();
  expect_layout(t, "F1=HELP COM1 9600 8N1", "abc_");
  t.send("d\r");
  EXPECT_TRUE(s.tnc.wait_for_bytes("abcd\r"));
}

// The same while a full-screen window lies over the layout and waits for a key.
class ResizeUnder : public ::testing::TestWithParam<const char*> {};

TEST_P(ResizeUnder, RedrawsTheWindowOnTopAndTheLayoutBeneath) {
  std::string over = GetParam();
  PelmorSession s;
  int row;
  std::string text;
  if (over == "TitleScreen") {
    s.start();
    row = 23, text = "Press any key to begin.....";
  } else {
    ASSERT_TRUE(s.start_session());
    s.t().send(keys::f(1));
    row = 20, text = "Press any key to exit HELP";
  }
  TerminalUnderTest& t = s.t();
  ASSERT_TRUE(t.wait_for_row(row, text, 5000)) << t.screen_dump();
  t.wait_quiet(100);
  std::vector<std::string> before;
  for (int r = 0; r < 25; ++r) before.push_back(t.row_text(r));

  t.resize({20, 70});
  t.wait_quiet(300);
  t.resize({25, 80});
  EXPECT_TRUE(t.wait_until([&] { return t.row_text(24) == before[24] && t.row_text(row) == before[row]; }))
      << t.screen_dump();
  t.wait_quiet(100);  // no marker: any key ends the window on top
  for (int r = 0; r < 25; ++r) EXPECT_EQ(t.row_text(r), before[r]) << "row " << r;
  EXPECT_EQ(colour_mismatch(t, 0, 0, 79, WHITE, RED), "");

  t.send(" ");
  ASSERT_TRUE(t.wait_for_row(20, "Pelmor Version 1.0")) << t.screen_dump();
  EXPECT_TRUE(t.wait_until([&] { return t.glyph(20, 78) != U' ' && t.row_text(0).empty(); })) << t.screen_dump();
  t.send("k");  // echoed after anything the window on top left behind
  ASSERT_TRUE(t.wait_for_row(21, "k_")) << t.screen_dump();
  expect_layout(t, "F1=HELP COM1 9600 8N1", "k_");
  for (int r = 0; r < 20; ++r) EXPECT_EQ(t.row_text(r), "") << "row " << r;
}

INSTANTIATE_TEST_SUITE_P(Windows, ResizeUnder, ::testing::Values("TitleScreen", "Help"),
                         [](const auto& info) { return std::string(info.param); });

// Every cell of the terminal but the clock's time, which moves on.
struct Picture {
  std::vector<std::vector<Cell>> cells;
};

Picture picture(TerminalUnderTest& t, int clock_row) {
  Picture p;
  for (int r = 0; r < t.rows(); ++r) {
    std::vector<Cell> row;
    for (int c = 0; c < t.cols(); ++c) {
      Cell cell = t.cell(r, c);
      if (r == clock_row && c >= t.cols() - 10) cell.glyph = U'#';
      row.push_back(cell);
    }
    p.cells.push_back(row);
  }
  return p;
}

std::string differences(const Picture& a, const Picture& b) {
  std::string out;
  for (size_t r = 0; r < a.cells.size() && r < b.cells.size(); ++r)
    for (size_t c = 0; c < a.cells[r].size() && c < b.cells[r].size(); ++c) {
      const Cell &x = a.cells[r][c], &y = b.cells[r][c];
      if (x.glyph != y.glyph || x.fg != y.fg || x.bg != y.bg || x.bold != y.bold || x.reverse != y.reverse)
        out += "row " + std::to_string(r) + " col " + std::to_string(c) + "\n";
    }
  if (a.cells.size() != b.cells.size()) out += "row counts differ\n";
  return out.substr(0, 400);
}

// Thirty numbered lines and a part line, then the clock's first tick (its
// last digit at column clock_col).
void fill_store(PelmorSession& s, int status_row, int clock_col = 78) {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + "\r\n";
  s.tnc.send(text + "part");
  ASSERT_TRUE(s.t().wait_for_text("part")) << s.t().screen_dump();
  ASSERT_TRUE(s.t().wait_until([&] { return s.t().glyph(status_row, clock_col) != U' '; }))
      << s.t().screen_dump();
  s.t().wait_quiet(100);
}

// At 80 x 25 the filled layout is the classic one, cell for cell; and so is the
// SCREEN DESIGN layout in a larger terminal, the rest left blank.
TEST(Layout, FilledAt80x25AndDesignAt120x40AreTodaysScreenCellForCell) {
  PelmorSession design;
  ASSERT_TRUE(design.start_session({.config = "SCREEN DESIGN\n"}));
  fill_store(design, 20);
  const Picture want = picture(design.t(), 20);

  PelmorSession fill;
  ASSERT_TRUE(fill.start_session({.config = "SCREEN FILL\n"}));
  fill_store(fill, 20);
  EXPECT_EQ(differences(picture(fill.t(), 20), want), "") << fill.t().screen_dump();

  PelmorSession large;
  ASSERT_TRUE(large.start_session({.config = "SCREEN DESIGN\n", .size = {40, 120}}));
  fill_store(large, 20);
  Picture corner = picture(large.t(), 20);
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 120; ++c)
      if (r >= 25 || c >= 80) {
        EXPECT_EQ(large.t().glyph(r, c), U' ') << r << "," << c;
      }
  corner.cells.resize(25);
  for (auto& row : corner.cells) row.resize(80);
  // The clock's time stands at columns 71-78 of either.
  for (int c = 70; c < 80; ++c) corner.cells[20][static_cast<size_t>(c)].glyph = U'#';
  Picture want_corner = want;
  for (int c = 70; c < 80; ++c) want_corner.cells[20][static_cast<size_t>(c)].glyph = U'#';
  EXPECT_EQ(differences(corner, want_corner), "") << large.t().screen_dump();
  // Its forms stand at their classic places too.
  large.t().send(keys::f(1));
  ASSERT_TRUE(large.t().wait_for_text("Press any key to exit HELP")) << large.t().screen_dump();
  EXPECT_TRUE(large.t().wait_until([&] { return large.t().glyph(0, 0) == U'\u2554' && large.t().glyph(24, 79) == U'\u255D'; }))
      << large.t().screen_dump();
}

struct FillCase {
  int rows, cols;
};

class FilledLayout : public ::testing::TestWithParam<FillCase> {};

// The output window over every row above the status row and every column,
// the status row and the four typing rows at the bottom, the clock at the
// right; a long line breaks at the last column but one.
TEST_P(FilledLayout, TakesEveryRowAndColumn) {
  const auto [rows, cols] = GetParam();
  PelmorSession s;
  ASSERT_TRUE(s.start_session({.size = {rows, cols}}));
  TerminalUnderTest& t = s.t();
  const int status = rows - 5;
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "line " + std::to_string(i) + "\r\n";
  std::string wide(cols + 10, 'w');
  for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<char>('a' + i % 26);
  s.tnc.send(text + wide + "\r\n");
  ASSERT_TRUE(t.wait_until([&] { return t.row_text(status - 3).starts_with(wide.substr(0, 5)); })) << t.screen_dump();
  t.send("typed");
  ASSERT_TRUE(t.wait_for_row(status + 1, "typed_")) << t.screen_dump();
  ASSERT_TRUE(t.wait_until([&] { return t.glyph(status, cols - 2) != U' '; })) << t.screen_dump();

  // The output rows end with the wide line, broken after cols - 1 columns.
  EXPECT_EQ(t.row_text(status - 3), wide.substr(0, cols - 1)) << t.screen_dump();
  EXPECT_EQ(t.row_text(status - 2), wide.substr(cols - 1)) << t.screen_dump();
  EXPECT_EQ(t.row_text(status - 1), "");
  EXPECT_EQ(t.row_text(0), "line " + std::to_string(64 - status)) << t.screen_dump();
  for (int row = 0; row < status; ++row) EXPECT_EQ(t.bg(row, cols - 1), terminal(BLACK)) << row;

  EXPECT_EQ(text_at(t, status, 0, 22), "F1=HELP COM1 9600 8N1 ");
  const int bar = cols - 45;  // from column 22 to cols - 24
  const int at = column_of(t, status, " Pelmor Version 1.0 ");
  EXPECT_EQ(at, 22 + (bar - 20) / 2) << t.screen_dump();
  EXPECT_TRUE(std::regex_match(text_at(t, status, cols - 23, 23),
                               std::regex(" \\d\\d [A-Z][a-z]{2} \\d{4}  \\d\\d:\\d\\d:\\d\\d ")))
      << text_at(t, status, cols - 23, 23);
  EXPECT_EQ(colour_mismatch(t, status, 0, cols - 1, BLUE, LIGHTGRAY), "");
  for (int row = status + 1; row < rows; ++row) EXPECT_EQ(t.bg(row, cols - 1), terminal(BLACK)) << row;
  EXPECT_EQ(colour_mismatch(t, status + 1, 0, 5, GREEN, BLACK), "");

  // Help, a form of the whole classic screen, stands in the middle of the
  // terminal (cut to 24 rows).
  t.send(keys::f(1));
  const int top = std::max(0, (rows - 25) / 2), left = (cols - 80) / 2;
  ASSERT_TRUE(t.wait_for_text("Press any key to exit HELP")) << t.screen_dump();
  t.wait_quiet(100);
  EXPECT_EQ(t.glyph(top, left), U'\u2554') << t.screen_dump();
  EXPECT_EQ(t.glyph(top, left + 79), U'\u2557') << t.screen_dump();
  t.send(" ");
  ASSERT_TRUE(t.wait_until([&] { return t.glyph(top, left + 79) != U'\u2557'; })) << t.screen_dump();
  t.send("\r");
  EXPECT_TRUE(s.tnc.wait_for_bytes("typed\r"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, FilledLayout, ::testing::Values(FillCase{24, 80}, FillCase{25, 80}, FillCase{40, 120}),
                         [](const auto& info) {
                           return std::to_string(info.param.cols) + "x" + std::to_string(info.param.rows);
                         });

// A resize lays the windows out again at once and shows the stored text anew.
TEST(Layout, FilledLayoutFollowsAResizeAndRedrawsTheStoredText) {
  PelmorSession s;
  ASSERT_TRUE(s.start_session());
  TerminalUnderTest& t = s.t();
  fill_store(s, 20);
  t.send("abc");
  ASSERT_TRUE(t.wait_for_row(21, "abc_"));
  EXPECT_EQ(t.row_text(0), "line 12");

  t.resize({40, 120});
  ASSERT_TRUE(t.wait_for_row(35, "Pelmor Version 1.0")) << t.screen_dump();
  ASSERT_TRUE(t.wait_until([&] { return t.row_text(30) == "part"; })) << t.screen_dump();
  for (int i = 1; i <= 30; ++i) EXPECT_EQ(t.row_text(i - 1), "line " + std::to_string(i)) << t.screen_dump();
  EXPECT_EQ(t.row_text(36), "abc_") << t.screen_dump();
  EXPECT_EQ(t.cursor().row, 36);

  t.resize({24, 80});
  ASSERT_TRUE(t.wait_for_row(19, "Pelmor Version 1.0")) << t.screen_dump();
  ASSERT_TRUE(t.wait_until([&] { return t.row_text(18) == "part"; })) << t.screen_dump();
  for (int r = 0; r < 18; ++r) EXPECT_EQ(t.row_text(r), "line " + std::to_string(13 + r)) << t.screen_dump();
  EXPECT_EQ(t.row_text(20), "abc_") << t.screen_dump();

  // Text goes on where the part line stood, and the typing window sends.
  s.tnc.send(" more\r\nnext");
  ASSERT_TRUE(t.wait_for_row(17, "part more")) << t.screen_dump();
  EXPECT_EQ(t.row_text(18), "next");
  t.send("d\r");
  EXPECT_TRUE(s.tnc.wait_for_bytes("abcd\r"));

  t.resize({25, 80});
  ASSERT_TRUE(t.wait_for_row(20, "Pelmor Version 1.0")) << t.screen_dump();
  ASSERT_TRUE(t.wait_until([&] { return t.row_text(19) == "next"; })) << t.screen_dump();
  EXPECT_EQ(t.row_text(18), "part more");
  EXPECT_EQ(colour_mismatch(t, 20, 0, 79, BLUE, LIGHTGRAY), "");
}

// A dialog standing over the layout stays over it when a resize lays the
// windows beneath out again, and its keys still reach it.
TEST(Layout, ADialogStaysOverTheLayoutThroughAResize) {
  PelmorSession s;
  ASSERT_TRUE(s.start_session());
  TerminalUnderTest& t = s.t();
  fill_store(s, 20);
  t.send(keys::alt('p'));
  ASSERT_TRUE(t.wait_for_text("Pelmor Comm Parms")) << t.screen_dump();
  t.resize({40, 120});
  ASSERT_TRUE(t.wait_for_row(35, "Pelmor Version 1.0")) << t.screen_dump();
  ASSERT_TRUE(t.wait_until([&] { return t.row_text(30) == "part"; })) << t.screen_dump();
  EXPECT_TRUE(t.wait_for_text("Pelmor Comm Parms")) << t.screen_dump();
  EXPECT_TRUE(t.wait_for_text("Press PgDn when you're done")) << t.screen_dump();
  t.send(keys::ESC);
  ASSERT_TRUE(t.wait_until([&] { return t.screen_dump().find("Comm Parms") == std::string::npos; }))
      << t.screen_dump();
  EXPECT_EQ(t.row_text(0), "line 1") << t.screen_dump();
}

// Filled, the terminal may be one row short of the classic 25, not more.
TEST(Layout, FilledLayoutBelow80x24SaysSo) {
  PelmorSession s;
  ASSERT_TRUE(s.start_session({.size = {24, 80}}));
  TerminalUnderTest& t = s.t();
  t.resize({23, 80});
  ASSERT_TRUE(t.wait_for_row(0, "Pelmor needs a terminal of at least 80 x 24; this one is 80 x 23.")) << t.screen_dump();
  EXPECT_EQ(t.row_text(1), "") << t.screen_dump();
  t.resize({24, 80});
  ASSERT_TRUE(t.wait_for_row(19, "Pelmor Version 1.0")) << t.screen_dump();
}

}  // namespace
