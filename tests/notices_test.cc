// The title screen, the help and information windows, the echo and memory
// notices, and the beep of keys that mean nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "tests/pelmor_session.h"
#include "tests/wav_analysis.h"

using namespace pc;

namespace {

// Opens the title screen, the help and information windows and the short notices, and checks their
// text, frames and colours cell by cell. Each test sends keys to a program in a terminal under
// test, waits for a text that shows the new screen has come, lets the output go quiet, and then
// reads cells. Beeps are counted as BEL bytes in the raw output from a mark taken before the key,
// or measured in a WAV file. The Notices fixture leaves a known session on the screen, and its
// tests check that closing a window brings that session back. Keys that close something are
// followed by ordinary typing, so leftovers would show in the input row or in the bytes the TNC
// receives.
const std::string DOUBLE_RULE = [] {
  std::string s;
  // Appended as a string 78 times, because the rule character takes three bytes in UTF-8 and
  // cannot be repeated as a single char.
  for (int i = 0; i < 78; ++i) s += "═";
  return s;
}();

// Keys by name, so that a table can list them.
void send_key(TerminalUnderTest& t, std::string_view name) {
  // The names are matched in order: "F11" goes by its first letter and the number after it, and
  // "AltQ" by its fourth character, which must be a capital and is turned into 'q'. An unknown
  // name fails the test instead of sending nothing unnoticed.
  if (name == "Up") t.press(Key::Up);
  else if (name == "Down") t.press(Key::Down);
  else if (name == "PageUp") t.press(Key::PageUp);
  else if (name == "PageDown") t.press(Key::PageDown);
  else if (name[0] == 'F') t.send(keys::f(std::stoi(std::string(name.substr(1)))));
  else if (name.starts_with("Alt")) t.send(keys::alt(static_cast<char>(name[3] - 'A' + 'a')));
  else ADD_FAILURE() << "no key " << name;
}

// The key names double as test name suffixes, for which GoogleTest takes letters, digits and
// underscores.
std::string key_name(const ::testing::TestParamInfo<const char*>& info) { return info.param; }

// Counts in the raw output because a bell leaves no mark on the screen. The offset is the size of
// that output before the key was sent.
int bells_since(const TerminalUnderTest& t, size_t from) {
  return static_cast<int>(std::count(t.raw_output().begin() + static_cast<long>(from), t.raw_output().end(), '\a'));
}

// A double-line frame from (top, left) to (bottom, right) in the default frame colour.
void expect_frame(TerminalUnderTest& t, int top, int left, int bottom, int right) {
  // Checks the corners and one cell in the middle of the bottom and of each side. The middle of
  // the top edge is left out, since some windows carry a title there.
  EXPECT_EQ(t.glyph(top, left), U'╔') << t.screen_dump();
  EXPECT_EQ(t.glyph(top, right), U'╗');
  EXPECT_EQ(t.glyph(bottom, left), U'╚');
  EXPECT_EQ(t.glyph(bottom, right), U'╝');
  EXPECT_EQ(t.glyph(bottom, (left + right) / 2), U'═');
  EXPECT_EQ(t.glyph((top + bottom) / 2, left), U'║');
  EXPECT_EQ(t.glyph((top + bottom + 1) / 2, right), U'║');
  // On the top row just the two corners are checked for colour; the bottom edge is checked over
  // its full width.
  for (int col : {left, right}) EXPECT_EQ(colour_mismatch(t, top, col, col, WHITE, RED), "");
  EXPECT_EQ(colour_mismatch(t, bottom, left, right, WHITE, RED), "");
}

TEST(TitleScreen, BannerVersionAndPromptInTheirColumnsAndColours) {
  PelmorSession s;
  s.start();
  TerminalUnderTest& t = s.t();
  ASSERT_TRUE(t.wait_for_row(23, "Press any key to begin.....", 5000)) << t.screen_dump();
  t.wait_quiet(100);

  expect_frame(t, 0, 0, 24, 79);
  EXPECT_EQ(text_at(t, 11, 30, 14), "(Version 1.00)");
  // 29 blanks, 14 characters and 35 blanks fill the 78 columns, so this also shows that nothing
  // else stands on the row.
  EXPECT_EQ(text_at(t, 11, 1, 78), std::string(29, ' ') + "(Version 1.00)" + std::string(35, ' '));
  EXPECT_EQ(text_at(t, 23, 26, 27), "Press any key to begin.....");
  EXPECT_EQ(t.glyph(23, 25), U' ');
  // The banner: seven rows of block letters starting in screen column 4.
  for (int row = 3; row <= 9; ++row) {
    EXPECT_EQ(text_at(t, row, 1, 3), "   ") << "row " << row;
    EXPECT_EQ(t.glyph(row, 4), U'█') << "row " << row;
    // The search goes byte by byte over the UTF-8 text, so it does not tell one block glyph from
    // another, but a letter or digit in the banner fails it.
    std::string text = t.row_text(row);
    EXPECT_TRUE(text.find_first_not_of("║ █▀▄▌") == std::string::npos) << "row " << row << ": " << text;
  }
  for (int row : {1, 2, 10, 12, 15, 22}) EXPECT_EQ(text_at(t, row, 1, 78), std::string(78, ' ')) << "row " << row;

  EXPECT_EQ(colour_mismatch(t, 3, 4, 5, YELLOW, BLUE), "");
  EXPECT_EQ(colour_mismatch(t, 11, 30, 43, YELLOW, BLUE), "");
  EXPECT_EQ(colour_mismatch(t, 23, 26, 52, WHITE, BLUE), "");
  EXPECT_EQ(t.bg(18, 40), terminal(BLUE));
}

// A key of two parts closes the title screen whole: nothing of it is typed
// into the session or beeps as an unknown key.
class TitleKey : public ::testing::TestWithParam<const char*> {};

TEST_P(TitleKey, ClosesTheTitleAndLeavesNothingBehind) {
  PelmorSession s;
  // With BELL an error beep is a BEL byte in the output, which is what bells_since counts.
  s.start({.sound = "BELL"});
  TerminalUnderTest& t = s.t();
  ASSERT_TRUE(t.wait_for_text("Press any key to begin.....", 5000)) << t.screen_dump();
  t.wait_quiet(100);
  // Taken after the title has been drawn, so bells rung before the key are not counted.
  size_t mark = t.raw_output().size();
  send_key(t, GetParam());
  ASSERT_TRUE(t.wait_for_row(20, "Pelmor Version 1.0")) << t.screen_dump();
  // A key typed later is echoed after anything the first one left behind.
  t.send("x");
  ASSERT_TRUE(t.wait_for_row(21, "x_")) << t.screen_dump();
  EXPECT_EQ(t.row_text(21), "x_");
  EXPECT_EQ(bells_since(t, mark), 0);
  EXPECT_EQ(t.row_text(0), "");
  t.send("\r");
  EXPECT_TRUE(s.tnc.wait_for_bytes("x\r"));
  // Compares all that was received, so any byte the closing key had passed on to the TNC would
  // show up beside "x\r".
  EXPECT_EQ(s.tnc.received(), "x\r");
}

// One key for each kind that send_key knows: arrow, page, function and Alt.
INSTANTIATE_TEST_SUITE_P(Keys, TitleKey, ::testing::Values("Up", "PageDown", "F5", "AltQ"), key_name);

// SetUp puts "cmd:" in the top row and an unsent "ab" in the input row. expect_session_back looks
// for just these, so a test that types or receives more must call it first.
class Notices : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(s.start_session({.sound = "BELL"}));
    s.tnc.send("cmd:");
    ASSERT_TRUE(t().wait_for_row(0, "cmd:"));
    t().send("ab");
    ASSERT_TRUE(t().wait_for_row(21, "ab_"));
    // Column 78 holds the last character of the clock. Waiting for it means the status row is
    // complete before a window covers it.
    ASSERT_TRUE(t().wait_until([&] { return t().glyph(20, 78) != U' '; })) << t().screen_dump();
  }
  TerminalUnderTest& t() { return s.t(); }

  // The session as SetUp left it, once the pop-up is gone.
  void expect_session_back() {
    // The rows are first polled as a whole, as the window may be cleared in several writes. The
    // checks after it then name the row that is wrong. Rows 20 and 21 are left out of the blank
    // test because the status line and the input live there.
    auto back = [&] {
      for (int row = 1; row < 25; ++row)
        if (row != 20 && row != 21 && !t().row_text(row).empty()) return false;
      return t().row_text(0) == "cmd:" && t().row_text(21) == "ab_";
    };
    EXPECT_TRUE(t().wait_until(back)) << t().screen_dump();
    EXPECT_EQ(text_at(t(), 20, 0, 21), "F1=HELP COM1 9600 8N1");
    EXPECT_EQ(text_at(t(), 20, 29, 20), " Pelmor Version 1.0 ");
    for (int row = 1; row < 20; ++row) EXPECT_EQ(t().row_text(row), "") << "row " << row;
    for (int row = 22; row < 25; ++row) EXPECT_EQ(t().row_text(row), "") << "row " << row;
    EXPECT_EQ(colour_mismatch(t(), 20, 0, 79, BLUE, LIGHTGRAY), "");
    // One cell in the middle of the screen stands for the background, which a window could have
    // left in its own colour.
    EXPECT_EQ(t().bg(10, 40), terminal(BLACK));
  }

  PelmorSession s;
};

struct HelpRow {
  const char* key;
  const char* text;
};
// In the order of the screen: entry i is expected on row i + 2, so the list fills rows 2 to 17.
constexpr HelpRow HELP_ROWS[16] = {
    {"ALT-A", "Setup to AUTOBAUD TNC (chars sent to TNC IMMEDIATELY)"},
    {"ALT-B", "Send 'brag' file"},
    {"ALT-C", "Clear screen"},
    {"ALT-E", "Toggle local echo"},
    {"ALT-F", "Send macro (command) file to TNC"},
    {"ALT-G", "Log QSO to file"},
    {"ALT-I", "Program information for Pelmor"},
    {"ALT-K", "Change function key definitions"},
    {"ALT-L", "Toggle logging to file"},
    {"ALT-M", "Show free memory available to Pelmor"},
    {"ALT-P", "Change communications port setup"},
    {"ALT-R", "Run external command or shell"},
    {"ALT-X", "End program"},
    {"ALT-Y", "Set time on TNC"},
    {"F1", "This help screen"},
    {"UP-ARROW", "Scrollback"},
};

TEST_F(Notices, F1ShowsTheCommandListingUntilAKey) {
  size_t mark = t().raw_output().size();
  t().send(keys::f(1));
  ASSERT_TRUE(t().wait_for_row(20, "Press any key to exit HELP")) << t().screen_dump();
  t().wait_quiet(100);

  expect_frame(t(), 0, 0, 24, 79);
  std::string title = "< Pelmor --- Main Command Listing >";
  // The title is 35 wide on a screen of 80, which leaves 22.5 columns on each side; both roundings
  // are accepted.
  int title_col = column_of(t(), 0, title);
  EXPECT_GE(title_col, 22);
  EXPECT_LE(title_col, 23);
  EXPECT_EQ(text_at(t(), 0, title_col, 35), title);

  EXPECT_EQ(text_at(t(), 1, 1, 78), std::string(78, ' '));
  for (int i = 0; i < 16; ++i) {
    // Builds the 78 columns inside the frame: a blank, the key, padding to 12, the text, padding
    // to 78. The text thus begins in screen column 13 on each row, whatever the length of the key.
    std::string row(1, ' ');
    row += HELP_ROWS[i].key;
    row.resize(12, ' ');
    row += HELP_ROWS[i].text;
    row.resize(78, ' ');
    EXPECT_EQ(text_at(t(), i + 2, 1, 78), row) << "help row " << i + 1;
  }
  EXPECT_EQ(text_at(t(), 18, 1, 78), std::string(78, ' '));
  EXPECT_EQ(text_at(t(), 19, 1, 78), DOUBLE_RULE);
  EXPECT_EQ(text_at(t(), 20, 27, 26), "Press any key to exit HELP");
  EXPECT_EQ(text_at(t(), 20, 1, 26), std::string(26, ' '));
  EXPECT_EQ(text_at(t(), 21, 1, 78), DOUBLE_RULE);
  EXPECT_EQ(colour_mismatch(t(), 2, 1, 78, BLUE, LIGHTGRAY), "");
  // Row 23 is below the last rule and belongs to the window too, so it must have the help colours.
  EXPECT_EQ(colour_mismatch(t(), 23, 1, 78, BLUE, LIGHTGRAY), "");

  // A cursor key closes it whole: nothing beeps, nothing is typed.
  t().press(Key::Down);
  expect_session_back();
  t().send("c");  // its echo comes after any beep of the Down key
  ASSERT_TRUE(t().wait_for_row(21, "abc_")) << t().screen_dump();
  // The mark was taken before F1, so this covers the opening of the window as well as its closing.
  EXPECT_EQ(bells_since(t(), mark), 0);
  t().send("\r");
  // "ab" was typed before the window opened and "c" after it closed; arriving as one line shows
  // the input was kept.
  EXPECT_TRUE(s.tnc.wait_for_bytes("abc\r"));
}

TEST_F(Notices, AltIShowsTheProgramInfoUntilAKey) {
  t().send(keys::alt('i'));
  ASSERT_TRUE(t().wait_for_row(0, "< Pelmor --- Program Info >")) << t().screen_dump();
  t().wait_quiet(100);
  expect_frame(t(), 0, 0, 24, 79);
  EXPECT_NE(t().row_text(2).find("Pelmor Version 1.0"), std::string::npos) << t().screen_dump();
  // Every row of the text centred in the 78 columns inside.
  for (int row = 1; row <= 22; ++row) {
    std::string inside = text_at(t(), row, 1, 78);
    size_t first = inside.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    size_t length = inside.find_last_not_of(' ') + 1 - first;
    // The count of leading blanks must be half of what the text leaves free. A text of 18 needs
    // 30; one of 27 leaves 25.5 on each side, so 25 and 26 both pass.
    EXPECT_NEAR(static_cast<double>(first), (78.0 - length) / 2, 0.5) << "row " << row << ": " << inside;
  }
  EXPECT_EQ(colour_mismatch(t(), 12, 1, 78, BLUE, LIGHTGRAY), "");
  // The file really read, and the device behind COM1.
  std::string source = std::filesystem::canonical(s.dir.file("pelmor.cfg")).string() + ".";
  // The full stop counts towards the length. A text of 76 stays whole, while a longer one is shown
  // as "..." and its last 74 characters, 77 in all, which still fits the 78 columns.
  if (source.size() > 76) source = "..." + source.substr(source.size() - 74);
  EXPECT_GE(column_of(t(), 9, "The settings were read from"), 0) << t().screen_dump();
  EXPECT_GE(column_of(t(), 10, source), 0) << source << "\n" << t().screen_dump();
  EXPECT_GE(column_of(t(), 15, "COM1 at 9600 bit/s is the device"), 0) << t().screen_dump();
  EXPECT_GE(column_of(t(), 16, s.tnc.path() + "."), 0) << t().screen_dump();
  // A function key this time, to show that closing with it neither opens anything nor adds to the
  // typed "ab".
  t().send(keys::f(3));
  expect_session_back();
  t().send("\r");
  EXPECT_TRUE(s.tnc.wait_for_bytes("ab\r"));
}

TEST_F(Notices, AltEShowsTheNewEchoStateForAboutASecond) {
  // The order matters: echo is off in a new session, so the first ALT-E turns it on and the second
  // turns it off again.
  for (const char* state : {" local echo is ON", " local echo is OFF"}) {
    SCOPED_TRACE(state);
    t().send(keys::alt('e'));
    ASSERT_TRUE(t().wait_for_row(8, state)) << t().screen_dump();
    // The clock starts when the notice is seen, a little after it was drawn, so the time measured
    // can come out short. The lower limit of 600 ms leaves room for that.
    auto shown = std::chrono::steady_clock::now();
    t().wait_quiet(50);
    expect_frame(t(), 7, 25, 9, 45);
    // The inside is 19 cells wide. Three blanks are added and the result is cut to 19, so the ON
    // text of 17 characters and the OFF text of 18 are both padded to the edge.
    EXPECT_EQ(text_at(t(), 8, 26, 19), (std::string(state) + "   ").substr(0, 19));
    EXPECT_EQ(colour_mismatch(t(), 8, 26, 44, YELLOW, BLUE), "");
    ASSERT_TRUE(t().wait_until([&] { return t().row_text(8).empty(); }, 4000)) << t().screen_dump();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - shown).count();
    EXPECT_GT(ms, 600);
    EXPECT_LT(ms, 3000);
    expect_session_back();
  }
}

TEST_F(Notices, AltMShowsFreeMemoryCentredUntilAKeyWhileTheClockRuns) {
  t().send(keys::alt('m'));
  ASSERT_TRUE(t().wait_for_row(4, "bytes of free RAM")) << t().screen_dump();
  t().wait_quiet(100);
  std::smatch m;
  std::string row = t().row_text(4);
  ASSERT_TRUE(std::regex_search(row, m, std::regex("(\\d+) bytes of free RAM"))) << row;
  int length = static_cast<int>(m[0].length());
  // The frame grows with the number. Ten digits make a text of 28, so h is 14, the sides stand in
  // columns 24 and 56, and there are 31 cells between them.
  int h = (length + 1) / 2;
  int left = 38 - h, right = 42 + h;
  expect_frame(t(), 3, left, 5, right);
  // Centred in the inside, which is two or three cells wider than the text.
  int text_col = column_of(t(), 4, m[0].str());
  EXPECT_GE(text_col - (left + 1), 1) << row;
  EXPECT_LE(text_col - (left + 1), 2) << row;
  EXPECT_EQ(colour_mismatch(t(), 4, left + 1, right - 1, YELLOW, BLUE), "");
  EXPECT_GT(std::stoull(m[1].str()), 1'000'000u);
  // Within a factor of two of what the system says now, and not capped at 32 bits.
  std::ifstream meminfo("/proc/meminfo");
  // Takes the first word of each line and skips the rest until the label matches. If the label is
  // absent, reading the number fails as well and the comparison is left out.
  std::string key;
  unsigned long long kb = 0;
  while (meminfo >> key && key != "MemAvailable:") meminfo.ignore(1000, '\n');
  if (meminfo >> kb) {
    // The file counts in units of 1024 bytes: for 8000000 kB the window must show between
    // 4096000000 and 16384000000. The range is wide because free memory changes between the two
    // readings.
    EXPECT_GT(std::stoull(m[1].str()), kb * 1024 / 2);
    EXPECT_LT(std::stoull(m[1].str()), kb * 1024 * 2);
  }

  // Columns 71 to 78 of the status row are the clock. It has to change while the window is still
  // open, so waiting for a key must not stop the program's other work.
  std::string time = text_at(t(), 20, 71, 8);
  EXPECT_TRUE(t().wait_until([&] { return text_at(t(), 20, 71, 8) != time; })) << "the clock stood still";
  EXPECT_NE(t().row_text(4).find("bytes of free RAM"), std::string::npos) << "closed without a key";
  t().send(keys::alt('x'));  // a two-part key: taken whole, no exit question
  expect_session_back();
  t().send("c");  // typed into the session, not into a question
  ASSERT_TRUE(t().wait_for_row(21, "abc_")) << t().screen_dump();
  EXPECT_EQ(t().row_text(9), "");
}

// POPUP and HELP colour the inside of the pop-ups; the frames and the title
// screen keep their fixed colours.
TEST(PopUpColours, FollowTheirColourLines) {
  PelmorSession s;
  // The colours set here differ from those the other tests expect, so a window that ignored its
  // lines would fail.
  s.start({.config = "COLOR POPUPFG WHITE\nCOLOR POPUPBG GREEN\nCOLOR HELPFG BLACK\nCOLOR HELPBG CYAN\n"
                     "COLOR MENUBDRFG YELLOW\nCOLOR MENUBDRBG BLUE\n"});
  TerminalUnderTest& t = s.t();
  ASSERT_TRUE(t.wait_for_row(23, "Press any key to begin.....", 5000)) << t.screen_dump();
  t.wait_quiet(100);
  EXPECT_EQ(colour_mismatch(t, 11, 30, 43, YELLOW, BLUE), "");
  EXPECT_EQ(colour_mismatch(t, 23, 26, 52, WHITE, BLUE), "");
  t.send(" ");
  ASSERT_TRUE(t.wait_for_row(20, "Pelmor Version 1.0")) << t.screen_dump();

  t.send(keys::f(1));
  ASSERT_TRUE(t.wait_for_row(20, "Press any key to exit HELP")) << t.screen_dump();
  t.wait_quiet(100);
  EXPECT_EQ(colour_mismatch(t, 2, 1, 78, BLACK, CYAN), "");
  expect_frame(t, 0, 0, 24, 79);
  t.send(" ");
  // The help has to be gone before the next window opens, or its rows could be mistaken for that
  // window's text.
  ASSERT_TRUE(t.wait_until([&] { return t.row_text(2).empty(); })) << t.screen_dump();

  t.send(keys::alt('m'));
  ASSERT_TRUE(t.wait_for_row(4, "bytes of free RAM")) << t.screen_dump();
  t.wait_quiet(100);
  int col = column_of(t, 4, "bytes of free RAM");
  // The text is 17 wide, so its last column is col + 16. The row above it is the frame, which must
  // still be white on red.
  EXPECT_EQ(colour_mismatch(t, 4, col, col + 16, WHITE, GREEN), "");
  EXPECT_EQ(colour_mismatch(t, 3, col, col + 16, WHITE, RED), "");
  t.send(" ");
}

// Keys that mean nothing: one beep each, and nothing else happens.
class UnknownKey : public ::testing::TestWithParam<const char*> {};

TEST_P(UnknownKey, RingsTheBellOnce) {
  PelmorSession s;
  ASSERT_TRUE(s.start_session({.sound = "BELL"}));
  TerminalUnderTest& t = s.t();
  t.send("ab");
  ASSERT_TRUE(t.wait_for_row(21, "ab_"));
  t.wait_quiet(100);
  size_t mark = t.raw_output().size();
  send_key(t, GetParam());
  // Waits for the first bell before typing on. The exact count comes later, after the echo of "c",
  // when a second bell would have been written too.
  EXPECT_TRUE(t.wait_until([&] { return bells_since(t, mark) > 0; })) << "no bell";
  t.send("c");  // its echo comes after all the first key did
  ASSERT_TRUE(t.wait_for_row(21, "abc_")) << t.screen_dump();
  EXPECT_EQ(t.row_text(21), "abc_");
  EXPECT_EQ(bells_since(t, mark), 1);
  EXPECT_EQ(t.row_text(0), "");
  t.send("\r");
  EXPECT_TRUE(s.tnc.wait_for_bytes("abc\r"));
  EXPECT_EQ(s.tnc.received(), "abc\r");
}

TEST_P(UnknownKey, PlaysTheErrorBeepTone) {
  PelmorSession s;
  // The beep goes to a file here, so that its pitch and length can be measured and not just its
  // occurrence.
  ASSERT_TRUE(s.start_session({.sound = "WAV sound.wav"}));
  TerminalUnderTest& t = s.t();
  send_key(t, GetParam());
  std::vector<wav::Run> tones;
  // The file is read again while the program is still writing it. The tone counts as finished once
  // samples follow its end; measured earlier, its length would come out short. A file that cannot
  // be read yet is simply tried again.
  bool heard = t.wait_until(
      [&] {
        wav::Sound sound;
        if (!wav::read(s.dir.file("sound.wav"), &sound)) return false;
        tones = wav::sound_runs(wav::runs(sound));
        return !tones.empty() && tones.back().start + tones.back().length < sound.samples.size();
      },
      3000);
  ASSERT_TRUE(heard) << "no tone in the WAV file";
  // Exactly one tone, as a key that beeped twice could still have the right pitch and length in
  // its first.
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_NEAR(tones[0].hz, 500, 10);
  EXPECT_NEAR(tones[0].ms, 200, 15);
}

// Both UnknownKey tests run for each key, so each of the four is checked as a bell and as a tone.
INSTANTIATE_TEST_SUITE_P(Keys, UnknownKey, ::testing::Values("PageUp", "AltZ", "F11", "Down"), key_name);

}  // namespace
