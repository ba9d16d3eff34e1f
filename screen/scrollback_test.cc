#include "screen/scrollback.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "kit/keys.h"
#include "tests/scratch_dir.h"
#include "tests/support/program_test.h"

namespace {
// The page as a short text: rows from the top, "M" the top marker, "_" a blank
// row, runs of lines as "a-b".
std::string describe(const ScrollbackPage& p) {
  std::string s;
  for (int r = 0; r < p.rows();) {
    if (!s.empty()) s += ' ';
    int line = p.row(r);
    if (line == ScrollbackPage::MARKER) { s += 'M'; ++r; continue; }
    if (line == ScrollbackPage::BLANK) { s += '_'; ++r; continue; }
    int end = r;
    while (end + 1 < p.rows() && p.row(end + 1) == p.row(end) + 1) ++end;
    s += std::to_string(line);
    if (end > r) s += "-" + std::to_string(p.row(end));
    r = end + 1;
  }
  return s;
}

struct PagingCase {
  const char* name;
  int last_line, cursor_row;
  std::vector<int> keys;
  const char* page;
  bool at_top, at_bottom;
  int refused;
};

using namespace keys;
const PagingCase PAGING[] = {
    {"first page: the output window's rows", 100, 19, {}, "81-100", false, true, 0},
    {"first page after ALT-C: the line being filled alone", 30, 0, {}, "30", false, true, 0},
    {"small store: the first page starts at line 0", 4, 19, {}, "0-4", false, true, 0},
    {"DOWN and PGDN on the first page", 100, 19, {DOWN, PGDN, END}, "81-100", false, true, 3},
    {"UP on a page from line 0: the marker, then refused", 4, 19, {UP, UP}, "M 0-4", true, true, 1},
    {"UP from a page at line 1", 5, 4, {UP, UP}, "M 0-5", true, true, 0},
    {"UP on a full page drops its bottom row", 100, 19, {UP}, "80-99", false, false, 0},
    {"UP after ALT-C grows the page", 30, 0, {UP, UP}, "28-30", false, true, 0},
    {"DOWN after UP comes back to the bottom", 100, 19, {UP, UP, DOWN, DOWN}, "81-100", false, true, 0},
    {"PGUP a page back", 100, 19, {PGUP}, "61-80", false, false, 0},
    {"PGUP from top line 20: the marker and lines 0-18", 39, 19, {PGUP}, "M 0-18", true, false, 0},
    {"then DOWN brings line 19", 39, 19, {PGUP, DOWN}, "0-19", false, false, 0},
    {"PGUP at the top", 39, 19, {PGUP, PGUP, HOME, UP}, "M 0-18", true, false, 3},
    {"HOME then END: the newest 20 lines", 100, 19, {HOME, END}, "81-100", false, true, 0},
    {"HOME on a small store is also the bottom", 10, 19, {HOME, END, DOWN, PGDN}, "M 0-10", true, true, 3},
    {"PGDN a page forward", 100, 19, {HOME, PGDN}, "19-38", false, false, 0},
    {"PGDN near the end is END", 100, 19, {PGUP, PGUP, PGUP, PGDN, PGDN, PGDN}, "81-100", false, true, 0},
    {"PGDN onto 19 last lines leaves row 0 blank", 37, 19, {HOME, PGDN}, "_ 19-37", false, true, 0},
    {"UP fills that blank row, no gap", 37, 19, {HOME, PGDN, UP}, "18-37", false, true, 0},
};

TEST(ScrollbackPageTest, PagingKeysMoveThePageAsTheViewerShowsIt) {
  for (const PagingCase& c : PAGING) {
    SCOPED_TRACE(c.name);
    ScrollbackPage page(c.last_line, c.cursor_row);
    int refused = 0;
    for (int k : c.keys) {
      bool done = k == UP     ? page.up()
                  : k == DOWN ? page.down()
                  : k == PGUP ? page.page_up()
                  : k == PGDN ? page.page_down()
                  : k == HOME ? page.home()
                              : page.end();
      refused += !done;
    }
    EXPECT_EQ(describe(page), c.page);
    EXPECT_EQ(page.at_top(), c.at_top);
    EXPECT_EQ(page.at_bottom(), c.at_bottom);
    EXPECT_EQ(refused, c.refused);
  }
}

struct ScrollbackTest : ProgramTest {
  ScratchDir dir;
  std::filesystem::path old_dir;
  std::vector<std::vector<std::string>> pictures;  // the screen at each wait for a key
  std::vector<Attr> page_attrs;                     // and the colour of its top-left corner
  std::vector<std::vector<Attr>> row0_attrs;        // and of its top row

  void SetUp() override {
    ProgramTest::SetUp();
    old_dir = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
  }
  void TearDown() override {
    std::filesystem::current_path(old_dir);
    ProgramTest::TearDown();
  }
  void receive_lines(int count, int first = 0) {
    for (int i = first; i < first + count; ++i)
      for (unsigned char c : "line " + std::to_string(i) + "\r") receive.receive_char(c);
  }
  // Runs the viewer with a key given each time it waits for one; the screen
  // is kept before each key.
  void view(std::vector<int> script) {
    size_t next = 0;
    clock.on_wait = [&, script](int64_t) {
      if (keyboard.pending()) return;
      std::vector<std::string> rows;
      for (int r = 0; r < fake_screen.screen_rows(); ++r) rows.push_back(row(r));
      if (next < script.size()) {
        pictures.push_back(rows);
        page_attrs.push_back(fake_screen.attr_at(0, 0));
        std::vector<Attr> attrs;
        for (int c = 0; c < SCREEN_COLS; ++c) attrs.push_back(fake_screen.attr_at(c, 0));
        row0_attrs.push_back(attrs);
        keyboard.type(script[next++]);
      } else {
        // Out of keys: leave whatever waits, and say so.
        if (next++ == script.size()) ADD_FAILURE() << "the viewer wanted more keys";
        keyboard.type(ESC);
      }
    };
    keyboard.type(UP);
    main_loop.iowatch_pass();
    clock.on_wait = nullptr;
  }
  std::vector<int> typed(const char* text, std::vector<int> then) {
    std::vector<int> v;
    while (*text) v.push_back(static_cast<unsigned char>(*text++));
    v.insert(v.end(), then.begin(), then.end());
    return v;
  }
  static std::string trimmed(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }
  int beeps() const {
    int n = 0;
    for (auto& s : speaker.segments) n += s.hz == 500 && s.ms == 200;
    return n;
  }
};

TEST_F(ScrollbackTest, UpArrowShowsTheStoreWhereTheOutputWindowHadItAndEscRestoresTheLayout) {
  build_layout();
  receive_lines(30);
  const std::string before = row(20);
  view({HOME, ESC});
  ASSERT_EQ(pictures.size(), 2u);
  // Lines 11-29 and the empty line being filled, in the rows the output window had them.
  EXPECT_EQ(trimmed(pictures[0][0]), "line 11");
  EXPECT_EQ(trimmed(pictures[0][18]), "line 29");
  EXPECT_EQ(trimmed(pictures[0][19]), "");
  EXPECT_EQ(pictures[0][20], std::string(9, ' ') + " SCROLLBACK...press ESC to exit (S to Save) / ? n N to search " +
                                 std::string(9, ' '));
  EXPECT_EQ(page_attrs[0], make_attr(settings.SBFG, settings.SBBG));
  EXPECT_EQ(trimmed(pictures[1][0]), "*** TOP OF BUFFER ***");
  EXPECT_EQ(trimmed(pictures[1][1]), "line 0");
  EXPECT_EQ(trimmed(pictures[1][19]), "line 18");
  EXPECT_EQ(fake_screen.open_windows(), 5);
  EXPECT_EQ(row(20).substr(0, 57), before.substr(0, 57));
  EXPECT_EQ(trimmed(row(18)), "line 29");
  EXPECT_EQ(beeps(), 0);
}

TEST_F(ScrollbackTest, RefusedMovesAndStrayCharactersBeepOtherExtendedKeysDoNothing) {
  build_layout();
  receive_lines(3);
  view({DOWN, PGDN, END, 'x', F(2), ALT('Q'), ESC});
  EXPECT_EQ(beeps(), 4);
  EXPECT_EQ(fake_screen.open_windows(), 5);
}

TEST_F(ScrollbackTest, StoredTextIsDrawnAsReceived) {
  build_layout();
  for (unsigned char c : std::string("100% %s %n\r")) receive.receive_char(c);
  view({ESC});
  EXPECT_EQ(trimmed(pictures[0][0]), "100% %s %n");
}

TEST_F(ScrollbackTest, WithoutALineStoreUpArrowOnlyBeeps) {
  settings.CAPBUFF = 0;
  build_layout();
  keyboard.type(UP);
  main_loop.iowatch_pass();
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(fake_screen.open_windows(), 5);
}

TEST_F(ScrollbackTest, SavingTwiceAppendsTwoDatedBlocksOfEveryLineWithCrLf) {
  build_layout();
  receive_lines(2);
  for (unsigned char c : std::string("\rpart")) receive.receive_char(c);
  dir.write("save.txt", "kept\r\n");
  view(typed("s", typed("Save.TXT", typed("\rS", typed("save.txt", {ENTER, ESC})))));
  const std::string stamp = "at \\d\\d \\w\\w\\w \\d{4} at \\d\\d:\\d\\d:\\d\\d";
  const std::string block = "\r\nPelmor:  scrollback buffer save opened " + stamp +
                            "\r\n\r\nline 0\r\nline 1\r\n \r\npart\r\n"
                            "\r\nPelmor:  scrollback buffer save closed " + stamp + "\r\n\r\n";
  const std::string saved = dir.read("save.txt");
  EXPECT_TRUE(std::regex_match(saved, std::regex("kept\r\n" + block + block))) << saved;
  const std::string opened = "\r\nPelmor:  scrollback buffer save opened at 22 Dec 2026 at 12:00:";
  EXPECT_EQ(saved.substr(6, opened.size()), opened);
  // Each block has its own stamps: the second save came seconds later.
  size_t second = saved.find(opened, 7);
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(saved.substr(6, opened.size() + 2), saved.substr(second, opened.size() + 2));
  EXPECT_FALSE(dir.exists("Save.TXT"));
  EXPECT_EQ(fake_screen.open_windows(), 5);
}

// Row r inside the save prompt's frame.
std::string inside(const std::vector<std::string>& picture, int r) { return picture[8 + r].substr(11, 50); }
std::string padded(std::string s) {
  s.resize(50, ' ');
  return s;
}

TEST_F(ScrollbackTest, SavePromptAndResultInTheEntryWindow) {
  build_layout();
  receive_lines(1);
  view(typed("s", typed("out.txt", {ENTER, ESC})));
  // The page, the empty prompt, one picture per typed character, the result.
  ASSERT_EQ(pictures.size(), 10u);
  EXPECT_EQ(pictures[1][7].substr(10, 52), "\xC9" + std::string(50, '\xCD') + "\xBB");
  EXPECT_EQ(inside(pictures[1], 0), padded(" Please enter the filename now (ESC to abort)"));
  EXPECT_EQ(inside(pictures[1], 1), " " + std::string(48, '\xB1') + " ");
  EXPECT_EQ(inside(pictures[8], 1), " out.txt" + std::string(41, '\xB1') + " ");
  EXPECT_EQ(inside(pictures[9], 0), padded(" Now saving buffer to:"));
  EXPECT_EQ(inside(pictures[9], 1), padded("out.txt"));
  EXPECT_EQ(dir.read("out.txt").substr(0, 2), "\r\n");
  EXPECT_EQ(fake_screen.open_windows(), 5);
}

TEST_F(ScrollbackTest, EscAtThePromptTouchesNoFileAndTheViewerGoesOn) {
  build_layout();
  receive_lines(25);
  view(typed("s", typed("kept.txt", {ESC, HOME, ESC})));
  EXPECT_FALSE(dir.exists("kept.txt"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  EXPECT_EQ(trimmed(pictures.back()[0]), "*** TOP OF BUFFER ***");  // HOME still worked
  EXPECT_EQ(trimmed(pictures.back()[1]), "line 0");
}

TEST_F(ScrollbackTest, AFileThatCannotBeOpenedIsNamedAndNothingElseHappens) {
  build_layout();
  receive_lines(1);
  view(typed("s", typed("nodir/x.txt", {ENTER, ESC})));
  EXPECT_EQ(inside(pictures.back(), 0), padded(" ERROR OPENING FILE:"));
  EXPECT_EQ(inside(pictures.back(), 1), padded("nodir/x.txt"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A FIFO would hold the open until a reader came; each says what it is.
TEST_F(ScrollbackTest, AFifoOrADirectoryIsRefusedWithWhatItIs) {
  build_layout();
  receive_lines(1);
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.file("sub"));
  for (auto [name, what] : {std::pair{"fifo", " Is a FIFO"}, std::pair{"sub", " Is a directory"}}) {
    view(typed("s", typed(name, {ENTER, ESC})));
    EXPECT_EQ(inside(pictures.back(), 0), padded(" ERROR OPENING FILE:"));
    EXPECT_EQ(inside(pictures.back(), 1), padded(name));
    EXPECT_EQ(inside(pictures.back(), 2), padded(what));
  }
}

TEST_F(ScrollbackTest, AWriteErrorIsReportedWithTheSystemsReason) {
  build_layout();
  receive_lines(1);
  view(typed("s", typed("/dev/full", {ENTER, ESC})));
  EXPECT_EQ(inside(pictures.back(), 0), padded(" ERROR WRITING FILE:"));
  EXPECT_EQ(inside(pictures.back(), 1), padded("/dev/full"));
  EXPECT_EQ(inside(pictures.back(), 2), padded(" No space left on device"));
  // Told once: one picture of it, then the viewer again.
  int shown = 0;
  for (auto& p : pictures) shown += inside(p, 0) == padded(" ERROR WRITING FILE:");
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(fake_screen.open_windows(), 5);
}

TEST_F(ScrollbackTest, AStoreFullForLongSavesExactlyCapbuffLines) {
  settings.CAPBUFF = 5;
  build_layout();
  receive_lines(50);
  view(typed("s", typed("full.txt", {ENTER, ESC})));
  std::string saved = dir.read("full.txt");
  EXPECT_NE(saved.find("\r\n\r\nline 46\r\nline 47\r\nline 48\r\nline 49\r\n\r\n\r\nPelmor:  scrollback buffer save closed"),
            std::string::npos);
  EXPECT_EQ(saved.find("line 45"), std::string::npos);
}

// Lines 0-59, three of them holding "needle" in some case.
std::string needle_line(int i) {
  switch (i) {
    case 5: return "Needle five";
    case 20: return "a needle and a NEEDLE";
    case 40: return "needle forty";
    default: return "line " + std::to_string(i);
  }
}

struct SearchCase {
  const char* name;
  std::vector<int> keys;  // after UP, each followed by a picture
  const char* top;        // the page's top row once they are done
};

class ScrollbackSearch : public ScrollbackTest, public ::testing::WithParamInterface<SearchCase> {};

// From the first page (lines 41-60 on top) forward and back, round the ends.
TEST_P(ScrollbackSearch, MovesToTheLineHoldingTheText) {
  build_layout();
  for (int i = 0; i < 60; ++i)
    for (unsigned char c : needle_line(i) + "\r") receive.receive_char(c);
  std::vector<int> keys = GetParam().keys;
  keys.push_back(ESC);
  view(keys);
  EXPECT_EQ(trimmed(pictures.back()[0]), GetParam().top);
  EXPECT_EQ(beeps(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ScrollbackSearch,
    ::testing::Values(SearchCase{"ForwardRoundTheEnd", {'/', 'n', 'e', 'e', 'd', 'l', 'e', ENTER}, "Needle five"},
                      SearchCase{"CaseIgnored", {'/', 'N', 'E', 'E', 'D', 'L', 'E', ENTER}, "Needle five"},
                      SearchCase{"NextGoesOn", {'/', 'n', 'e', 'e', 'd', 'l', 'e', ENTER, 'n'}, "a needle and a NEEDLE"},
                      SearchCase{"NextTwice", {'/', 'n', 'e', 'e', 'd', 'l', 'e', ENTER, 'n', 'n'}, "needle forty"},
                      SearchCase{"NextRoundTheEnd", {'/', 'n', 'e', 'e', 'd', 'l', 'e', ENTER, 'n', 'n', 'n'},
                                 "Needle five"},
                      SearchCase{"BackRoundTheStart", {'/', 'n', 'e', 'e', 'd', 'l', 'e', ENTER, 'N'}, "needle forty"},
                      SearchCase{"QuestionMarkSearchesBack", {'?', 'n', 'e', 'e', 'd', 'l', 'e', ENTER}, "needle forty"},
                      SearchCase{"BackThenNextForward", {'?', 'n', 'e', 'e', 'd', 'l', 'e', ENTER, 'n'},
                                 "Needle five"},
                      SearchCase{"BackThenBackAgain", {'?', 'n', 'e', 'e', 'd', 'l', 'e', ENTER, 'N'},
                                 "a needle and a NEEDLE"},
                      SearchCase{"AWordInTheMiddle", {'/', 'f', 'o', 'r', 't', ENTER}, "needle forty"},
                      SearchCase{"PagingThenNextFromThePage", {'/', 'n', 'e', 'e', 'd', 'l', 'e', ENTER, HOME, 'n'},
                                 "Needle five"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScrollbackTest, MatchesAreShownInTheViewersColoursSwapped) {
  build_layout();
  for (int i = 0; i < 60; ++i)
    for (unsigned char c : needle_line(i) + "\r") receive.receive_char(c);
  view(typed("/", typed("needle", {ENTER, 'n', ESC})));
  ASSERT_EQ(trimmed(pictures.back()[0]), "a needle and a NEEDLE");
  const Attr plain = make_attr(settings.SBFG, settings.SBBG), swapped = make_attr(settings.SBBG, settings.SBFG);
  const std::vector<Attr>& attrs = row0_attrs.back();
  for (int c = 0; c < 24; ++c)
    EXPECT_EQ(attrs[c], (c >= 2 && c < 8) || (c >= 15 && c < 21) ? swapped : plain) << c;
}

// Nothing holds it: a beep, the page and the last text as they were.
TEST_F(ScrollbackTest, ASearchThatFindsNothingChangesNothing) {
  build_layout();
  for (int i = 0; i < 60; ++i)
    for (unsigned char c : needle_line(i) + "\r") receive.receive_char(c);
  view(typed("/", typed("needle", {ENTER, '/', 'z', 'z', 'z', ENTER, 'n', ESC})));
  // The picture before the second '/', after "zzz", and after n.
  const auto& found = pictures[8];
  const auto& after = pictures[pictures.size() - 2];
  EXPECT_EQ(trimmed(found[0]), "Needle five");
  for (int r = 0; r < 20; ++r) EXPECT_EQ(after[r], found[r]) << r;
  EXPECT_NE(after[20].find("not found"), std::string::npos) << after[20];
  EXPECT_EQ(beeps(), 1);
  // n goes on with "needle".
  EXPECT_EQ(trimmed(pictures.back()[0]), "a needle and a NEEDLE");
}

// The text typed (PC bytes, as the keyboard gives them) is looked for as the
// store holds it: in UTF8 and LATIN1 the bytes of that character set.
TEST_F(ScrollbackTest, ASearchReadsTheTypedTextInTheCharset) {
  struct Case {
    Charset charset;
    const char* stored;
  } const cases[] = {{Charset::UTF8, "gr\xC3\xBC\xC3\x9F aus Wien"},
                     {Charset::LATIN1, "gr\xFC\xDF aus Wien"},
                     {Charset::CP437, "gr\x81\xE1 aus Wien"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.charset));
    settings.CHARSET = c.charset;
    layout = Layout{};
    pictures.clear();
    build_layout();
    for (unsigned char ch : std::string(c.stored) + "\r") receive.receive_char(ch);
    receive_lines(40);
    view(typed("/", typed("GR\x81\xE1", {ENTER, ESC})));  // üß as PC glyphs
    EXPECT_NE(pictures.back()[0].find("aus Wien"), std::string::npos) << pictures.back()[0];  // the line found, on top
    EXPECT_EQ(beeps(), 0);
    windows.free_line_store(0);
  }
}

TEST_F(ScrollbackTest, NextWithoutATextBeepsAndEscAtThePromptChangesNothing) {
  build_layout();
  receive_lines(30);
  view(typed("n/x", {ESC, ESC}));
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(trimmed(pictures.back()[0]), trimmed(pictures.front()[0]));
}

TEST(FindLine, GoesEachWayRoundTheEndsAndIgnoresCase) {
  const std::vector<std::string> lines = {"Alpha", "beta", "ALPHA beta", "gamma", "alphabet"};
  auto line = [&](int i) { return std::string_view(lines[static_cast<size_t>(i)]); };
  struct Case {
    int from;
    bool forward;
    const char* text;
    int found;
  } cases[] = {
      {0, true, "alpha", 2},  {2, true, "alpha", 4},  {4, true, "alpha", 0},  {0, false, "alpha", 4},
      {4, false, "alpha", 2}, {-1, true, "alpha", 0}, {3, true, "gamma", 3},  {1, true, "BETA", 2},
      {2, true, "beta", 1},   {1, false, "beta", 2},   {0, true, "delta", -1}, {0, true, "", -1},
      {0, true, "alphabets", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(find_line(line, 4, c.from, c.forward, c.text), c.found) << c.from << " " << c.forward << " " << c.text;
  EXPECT_EQ(matches_in("aXa xa XA", "xa"), (std::vector<int>{1, 4, 7}));
  EXPECT_EQ(matches_in("aaaa", "aa"), (std::vector<int>{0, 2}));
  EXPECT_EQ(matches_in("A-xy a-XY", "-x"), (std::vector<int>{1, 6}));
  EXPECT_EQ(matches_in("Zz zZ " + std::string(40, 'q') + "ZZ", "zz"), (std::vector<int>{0, 3, 46}));
  EXPECT_EQ(matches_in("caf\xC3\xA9 CAF\xC3\xA9", "caf\xC3\xA9"), (std::vector<int>{0, 6}));
}

TEST(ViewerRows, ALongLineTakesTheRowsItNeeds) {
  const std::vector<std::string> lines = {"short", std::string(200, 'x'), "", std::string(79, 'y')};
  auto line = [&](int i) { return std::string_view(lines[static_cast<size_t>(i)]); };
  const std::vector<ViewerRow> rows = viewer_rows(line, 3, 79);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0].line, 0);
  EXPECT_EQ(rows[1].line, 1);
  EXPECT_EQ(rows[2].offset, 79);
  EXPECT_EQ(rows[3].offset, 158);
  EXPECT_EQ(rows[3].length, 42);
  EXPECT_EQ(rows[4].line, 2);
  EXPECT_EQ(rows[4].length, 0);
  EXPECT_EQ(rows[5].length, 79);
}

// A stored line wider than the window shows whole, over the rows it needs,
// and goes to the file whole.
TEST_F(ScrollbackTest, ALongStoredLineIsShownAndSavedWhole) {
  build_layout();
  std::string wide(200, 'x');
  for (int i = 0; i < 200; ++i) wide[i] = static_cast<char>('a' + i % 26);
  for (unsigned char c : wide + "\r") receive.receive_char(c);
  view(typed("s", typed("wide.txt", {ENTER, HOME, ESC})));
  const auto& page = pictures.back();
  EXPECT_EQ(trimmed(page[0]), "*** TOP OF BUFFER ***");
  EXPECT_EQ(page[1].substr(0, 79), wide.substr(0, 79));
  EXPECT_EQ(page[2].substr(0, 79), wide.substr(79, 79));
  EXPECT_EQ(trimmed(page[3]), wide.substr(158));
  EXPECT_NE(dir.read("wide.txt").find(wide + "\r\n"), std::string::npos);
}

// A larger screen: the viewer over the whole output window and its status row.
TEST_F(ScrollbackTest, TheViewerTakesTheOutputWindowOfAFilledLayout) {
  fake_screen.resize(120, 40);
  build_layout();
  receive_lines(60);
  view({ESC});
  ASSERT_FALSE(pictures.empty());
  EXPECT_EQ(trimmed(pictures.back()[0]), "line 26");
  EXPECT_EQ(trimmed(pictures.back()[33]), "line 59");
  EXPECT_EQ(trimmed(pictures.back()[34]), "");
  EXPECT_NE(pictures.back()[35].find("SCROLLBACK"), std::string::npos);
  EXPECT_EQ(pictures.back()[35].size(), 120u);
}

// A resize while the viewer is up: its windows follow, over the new output
// window, the same line on top.
TEST_F(ScrollbackTest, TheViewerFollowsAResize) {
  build_layout();
  receive_lines(60);
  int waits = 0;
  std::vector<std::string> after;
  clock.on_wait = [&](int64_t) {
    if (keyboard.pending()) return;
    if (++waits == 1) {
      keyboard.type(HOME);
      return;
    }
    if (waits == 2) {
      fake_screen.resize(120, 40);
      keyboard.type(keys::INS);  // a key the viewer ignores
      return;
    }
    if (after.empty())
      for (int r = 0; r < 40; ++r) after.push_back(row(r));
    keyboard.type(ESC);
  };
  keyboard.type(UP);
  main_loop.iowatch_pass();
  clock.on_wait = nullptr;
  ASSERT_EQ(after.size(), 40u);
  EXPECT_EQ(trimmed(after[0]), "line 0");
  EXPECT_EQ(trimmed(after[34]), "line 34");
  EXPECT_NE(after[35].find("SCROLLBACK"), std::string::npos) << after[35];
  // Back in the layout, laid out for the new size.
  EXPECT_EQ(row(35).substr(0, 7), "F1=HELP");
}
}  // namespace
