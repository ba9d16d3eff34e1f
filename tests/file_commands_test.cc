// The commands that read and write files: the scrollback viewer and its save
// (UP-ARROW), brag files (ALT-B) and command files (ALT-F).
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>

#include "tests/pelmor_session.h"

namespace {
constexpr int STATUS_ROW = 20;
const std::string STATUS_TEXT = "SCROLLBACK...press ESC to exit (S to Save)";

class FileCommands : public ::testing::Test {
 protected:
  PelmorSession s;
  TerminalUnderTest& t() { return s.t(); }

  // TNC lines "line 0" ... up to count - 1, and the screen showing the last.
  void receive_lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + "\r";
    s.tnc.send(text);
    ASSERT_TRUE(t().wait_for_text("line " + std::to_string(count - 1), 5000)) << t().screen_dump();
  }
  void see(int row, std::string_view text) {
    ASSERT_TRUE(t().wait_for_row(row, text, 5000)) << "want \"" << text << "\" in row " << row << "\n"
                                                   << t().screen_dump();
  }
  // Everything the TNC got, once at least want.size() bytes have come and a little longer.
  std::string sent(size_t at_least) {
    for (int waited = 0; s.tnc.received().size() < at_least && waited < 5000; waited += 50) s.tnc.read_for(50);
    s.tnc.read_for(250);
    return s.tnc.received();
  }
  // The screen but for the running clock.
  std::vector<std::string> screen_rows() {
    std::vector<std::string> rows;
    for (int r = 0; r < 25; ++r) rows.push_back(r == STATUS_ROW ? text_at(t(), r, 0, 57) : t().row_text(r));
    return rows;
  }
  std::vector<std::string> files() {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(s.dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(FileCommands, ScrollbackPagesThroughTheStoreAndClosesBackToTheLayout) {
  ASSERT_TRUE(s.start_session());
  receive_lines(45);
  const std::string status_before = t().row_text(STATUS_ROW).substr(0, 50);
  t().press(Key::Up);
  see(STATUS_ROW, STATUS_TEXT);
  EXPECT_EQ(column_of(t(), STATUS_ROW, "SCROLLBACK"), 10);
  // The first page: the lines where the output window had them, the empty line last.
  EXPECT_EQ(t().row_text(0), "line 26");
  EXPECT_EQ(t().row_text(18), "line 44");
  EXPECT_EQ(t().row_text(19), "");
  t().press(Key::PageUp);  // top line 26: a page back to line 6
  see(0, "line 6");
  EXPECT_EQ(t().row_text(19), "line 25");
  t().press(Key::PageUp);  // top line 6: the marker and lines 0-18
  see(0, "*** TOP OF BUFFER ***");
  EXPECT_EQ(t().row_text(1), "line 0");
  EXPECT_EQ(t().row_text(19), "line 18");
  t().press(Key::Down);  // the marker drops off, line 19 comes
  see(19, "line 19");
  EXPECT_EQ(t().row_text(0), "line 0");
  t().press(Key::End);
  see(19, "");
  see(18, "line 44");
  EXPECT_EQ(t().row_text(0), "line 26");
  // Received while the viewer is open: shown once it closes, nothing lost.
  s.tnc.send("while viewing\r");
  t().pump(300);
  EXPECT_EQ(t().row_text(18), "line 44");
  t().send(keys::ESC);
  see(18, "while viewing");
  see(STATUS_ROW, status_before);
  EXPECT_EQ(t().row_text(17), "line 44");
}

TEST_F(FileCommands, ScrollbackRightAfterAltCShowsOnlyTheLineBeingFilled) {
  ASSERT_TRUE(s.start_session());
  receive_lines(30);
  t().send(keys::alt('c'));
  ASSERT_TRUE(t().wait_until([&] { return t().row_text(18).empty(); }, 5000));
  s.tnc.send("cmd:");
  see(0, "cmd:");
  t().press(Key::Up);
  see(STATUS_ROW, STATUS_TEXT);
  EXPECT_EQ(t().row_text(0), "cmd:");
  EXPECT_EQ(t().row_text(1), "");
  t().press(Key::Up);  // the page grows downwards: line 29 above the line being filled
  see(0, "line 29");
  EXPECT_EQ(t().row_text(1), "cmd:");
  t().press(Key::Down);  // at the bottom already: refused, nothing moves
  t().send(keys::ESC);
  see(STATUS_ROW, "Pelmor Version");
  EXPECT_EQ(t().row_text(0), "cmd:");
  EXPECT_EQ(t().row_text(1), "");
}

TEST_F(FileCommands, ScrollbackSaveAppendsTwoDatedBlocksInCrLf) {
  ASSERT_TRUE(s.start_session({.config = "CAPBUFF 5\n"}));
  s.dir.write("buffer.txt", "older contents\r\n");
  receive_lines(8);
  t().press(Key::Up);
  see(STATUS_ROW, STATUS_TEXT);
  EXPECT_EQ(t().row_text(0), "line 4");  // a small store: the first page starts at its line 0
  for (int round = 0; round < 2; ++round) {
    t().send("S");
    see(8, " Please enter the filename now (ESC to abort)");
    t().send("Buffer.TXT");
    see(9, "buffer.txt");
    t().send(keys::ENTER);
    see(8, " Now saving buffer to:");
    ASSERT_TRUE(t().wait_until([&] { return t().row_text(8).find("Now saving") == std::string::npos; }, 5000));
  }
  see(STATUS_ROW, STATUS_TEXT);  // the viewer goes on
  t().send(keys::ESC);
  see(STATUS_ROW, "Pelmor Version");
  const std::string stamp = "at \\d\\d \\w{3} \\d{4} at \\d\\d:\\d\\d:\\d\\d";
  const std::string block = "\r\nPelmor:  scrollback buffer save opened " + stamp +
                            "\r\n\r\nline 4\r\nline 5\r\nline 6\r\nline 7\r\n\r\n"
                            "\r\nPelmor:  scrollback buffer save closed " + stamp + "\r\n\r\n";
  const std::string saved = s.dir.read("buffer.txt");
  EXPECT_TRUE(std::regex_match(saved, std::regex("older contents\r\n" + block + block))) << saved;
  EXPECT_FALSE(s.dir.exists("Buffer.TXT"));
}

TEST_F(FileCommands, ScrollbackSaveToAFullDiskSaysSo) {
  ASSERT_TRUE(s.start_session());
  receive_lines(3);
  t().press(Key::Up);
  see(STATUS_ROW, STATUS_TEXT);
  t().send("s/dev/full\r");
  see(8, " ERROR WRITING FILE:");
  EXPECT_EQ(text_at(t(), 9, 11, 10), "/dev/full ");
  see(10, "No space left on device");
  ASSERT_TRUE(t().wait_until([&] { return t().row_text(8).find("ERROR") == std::string::npos; }, 8000));
  see(STATUS_ROW, STATUS_TEXT);
}

TEST_F(FileCommands, EscAtEveryPromptLeavesNoWindowAndTouchesNoFile) {
  s.dir.write("init.mac", "");
  ASSERT_TRUE(s.start_session({.config = "INITFILE init.mac\n"}));
  receive_lines(3);
  const auto before_files = files();
  const auto before = screen_rows();

  t().send(keys::alt('b'));
  see(8, "Please enter the brag filename now....(ESC to abort)");
  t().send("brag.txt");
  see(9, "brag.txt");
  t().send(keys::ESC);
  ASSERT_TRUE(t().wait_until([&] { return screen_rows() == before; }, 5000)) << t().screen_dump();

  t().send(keys::alt('f'));
  see(8, "Please enter the command (macro) filename now...(ESC to abort)");
  see(9, "init.mac");
  t().send(keys::ESC);
  ASSERT_TRUE(t().wait_until([&] { return screen_rows() == before; }, 5000)) << t().screen_dump();

  t().press(Key::Up);
  see(STATUS_ROW, STATUS_TEXT);
  t().send("s");
  see(8, "Please enter the filename now (ESC to abort)");
  t().send("save.txt");
  see(9, "save.txt");
  t().send(keys::ESC);
  see(8, "");
  t().send(keys::ESC);
  ASSERT_TRUE(t().wait_until([&] { return screen_rows() == before; }, 5000)) << t().screen_dump();

  EXPECT_EQ(files(), before_files);
  EXPECT_EQ(sent(0), "");
}

TEST_F(FileCommands, BragFileGoesOutLineByLineAndShowsAsOwnText) {
  ASSERT_TRUE(s.start_session({.config = "NORMALECHO 1\n"}));
  s.dir.write("brag.txt", "Hello from Pelmor\r\n\r\nrig: 5 W\\\n#not a comment\nno line feed at the end");
  t().send(keys::alt('b'));
  see(8, "Please enter the brag filename now....(ESC to abort)");
  t().send("BRAG.TXT\r");
  const std::string wire = "Hello from Pelmor\r\rrig: 5 W\\\r#not a comment\rno line feed at the end\r";
  EXPECT_EQ(sent(wire.size()), wire);
  see(4, "no line feed at the end");
  EXPECT_EQ(t().row_text(0), "Hello from Pelmor");
  EXPECT_EQ(t().row_text(1), "");
  EXPECT_EQ(t().row_text(2), "rig: 5 W\\");
  ASSERT_TRUE(t().wait_until([&] { return t().row_text(8).find("sending") == std::string::npos; }, 5000));
}

// A name in capitals is taken in lower case; where only the capitals exist,
// that file is sent.
TEST_F(FileCommands, ABragFileThatExistsOnlyAsTypedIsSent) {
  ASSERT_TRUE(s.start_session());
  s.dir.write("Brag.TXT", "only as typed\n");
  t().send(keys::alt('b'));
  see(8, "Please enter the brag filename now....(ESC to abort)");
  t().send("Brag.TXT");
  see(9, "brag.txt");  // shown in lower case as ever
  t().send("\r");
  EXPECT_EQ(sent(14), "only as typed\r");
}

TEST_F(FileCommands, CommandFileOfferedFromInitFileSendsByTheRules) {
  s.dir.write("start.mac", "mycall W1AW\n");
  ASSERT_TRUE(s.start_session({.config = "INITFILE start.mac\n"}));
  const std::string start_wire = "mycall W1AW\r";
  EXPECT_EQ(sent(start_wire.size()), start_wire);  // sent once at start-up
  s.dir.write("start.mac",
              "# comment\r\nbtext Pelmor here\\\nand more\n\n  # sent whole\n" + std::string(600, 'x') + "\n\x1A" +
                  "never\n");
  t().send(keys::alt('f'));
  see(9, "start.mac");
  t().send(keys::ENTER);
  const std::string wire = start_wire + "btext Pelmor here\x16\rand more\r  # sent whole\r" + std::string(511, 'x') +
                           "\r" + std::string(89, 'x') + "\r";
  EXPECT_EQ(sent(wire.size()), wire);
}

TEST_F(FileCommands, FilesThatCannotBeOpenedAreNamed) {
  ASSERT_TRUE(s.start_session());
  t().send(keys::alt('f'));
  see(8, "Please enter the command (macro) filename now");
  t().send("nothere.mac\r");
  see(8, " ERROR OPENING FILE:");
  see(9, "nothere.mac");
  ASSERT_TRUE(t().wait_until([&] { return t().row_text(8).find("ERROR") == std::string::npos; }, 5000));
  t().send(keys::alt('b'));
  see(8, "Please enter the brag filename now");
  t().send("nothere.txt\r");
  see(8, " ERROR OPENING FILE:");
  see(9, "nothere.txt");
  ASSERT_TRUE(t().wait_until([&] { return t().row_text(8).empty(); }, 5000));
  EXPECT_EQ(sent(0), "");
}
// The TNC holds the line (output on the program's pty stopped, as CTS low
// would stop a UART) while a command file larger than every queue is sent:
// received text is still shown, and after 10 s ESC stops the rest of the file
// with the count of lines left, and with it what was queued, so that the
// keyboard is free at once.
TEST_F(FileCommands, ALineHeldDuringACommandFileCanBeGivenUpWithEsc) {
  if (geteuid() != 0) GTEST_SKIP() << "stopping the line needs the device the program holds exclusively: root only";
  constexpr int LINES = 3000;
  std::string file;
  for (int i = 0; i < LINES; ++i) file += "btext line " + std::to_string(100000 + i) + "\n";  // 18 bytes on the wire
  s.dir.write("big.mac", file);
  ASSERT_TRUE(s.start_session());
  int line = open(s.tnc.device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(line, 0);
  ASSERT_EQ(tcflow(line, TCOOFF), 0);
  t().send(keys::alt('f'));
  see(8, "Please enter the command (macro) filename now");
  t().send("big.mac\r");
  ASSERT_TRUE(t().wait_until([&] { return t().row_text(8).empty(); }, 5000)) << t().screen_dump();
  s.tnc.send("text from the TNC while it holds us\r");
  see(0, "text from the TNC while it holds us");
  ASSERT_TRUE(t().wait_for_text("Press ESC to stop sending the file.", 20000)) << t().screen_dump();
  EXPECT_TRUE(t().wait_for_text("The TNC has taken nothing for 10 seconds."));
  t().send(keys::ESC);
  ASSERT_TRUE(t().wait_for_text("lines were not sent.", 5000)) << t().screen_dump();
  std::string notice;
  for (int r = 0; r < 25; ++r)
    if (t().row_text(r).find("lines were not sent.") != std::string::npos) notice = t().row_text(r);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(notice, m, std::regex("(\\d+) lines were not sent\\.")));
  const int unsent = std::stoi(m[1]);
  EXPECT_GT(unsent, 0);
  EXPECT_LE(unsent, LINES);  // the line held from the start: none may have gone
  EXPECT_TRUE(t().wait_until([&] { return t().row_text(9).find("big.mac") != std::string::npos; }, 2000));

  // What was queued went with the stop: the keyboard is the operator's again
  // while the line is still held.
  see(STATUS_ROW, "Pelmor Version");
  t().send("after");
  see(21, "after");
  t().send("\r");
  see(22, "_");
  tcflow(line, TCOON);
  close(line);
  // The TNC gets at most what the system had already taken for the line, a
  // beginning of the file, and then the typed line; none of what was queued.
  ASSERT_TRUE(s.tnc.wait_for_bytes("after\r", 10000)) << s.tnc.received().size();
  s.tnc.read_for(300);
  const std::string& got = s.tnc.received();
  ASSERT_TRUE(got.ends_with("after\r")) << got.size();
  std::string stream;
  for (int i = 0; i < LINES; ++i) stream += "btext line " + std::to_string(100000 + i) + "\r";
  const std::string before = got.substr(0, got.size() - 6);
  EXPECT_EQ(stream.substr(0, before.size()), before);
  EXPECT_LT(before.size(), static_cast<size_t>(LINES - unsent) * 18 + 18);
  // The count is of every line that did not reach the TNC whole.
  EXPECT_EQ(static_cast<int>(before.size() / 18), LINES - unsent) << before.size();
}
}  // namespace
