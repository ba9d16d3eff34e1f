// ALT-K: the function-key menu, the editor of a key set and the key files it
// loads and saves, from the keyboard and the mouse.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/pelmor_session.h"

namespace {

const std::string CTRL_Y = "\x19";  // empties a field

class FkeyMenu : public ::testing::Test {
 protected:
  PelmorSession s;
  TerminalUnderTest& t() { return s.t(); }

  void SetUp() override { ASSERT_TRUE(s.start_session()); }

  // The menu as a terminal with a mouse shows it: the bar, the list below.
  void open_menu() {
    t().send(keys::alt('k'));
    ASSERT_TRUE(t().wait_for_row(4, "F2 through F10", 3000)) << t().screen_dump();
  }
  void see(int row, std::string_view text) {
    ASSERT_TRUE(t().wait_for_row(row, text, 3000)) << "want \"" << text << "\" in row " << row << "\n"
                                                    << t().screen_dump();
  }
  void open_editor(char hot, std::string_view first_label) {
    t().send(std::string(1, hot));
    see(1, first_label);
    see(22, "CURRENT FILE:");
  }
  // Leaves the editor or the prompt with `key`; the menu is back.
  void back_to_menu(std::string_view key) {
    t().send(key);
    see(4, "F2 through F10");
    ASSERT_TRUE(t().wait_until([&] { return t().row_text(22).find("CURRENT FILE") == std::string::npos; }))
        << t().screen_dump();
  }
  void name_file(char hot, std::string_view name) {
    t().send(std::string(1, hot));
    see(8, "Please enter the f-key filename now (ESC to abort)");
    t().send(CTRL_Y);
    t().send(name);
    back_to_menu(keys::ENTER);
  }
  void leave_menu() {
    t().send("e");
    ASSERT_TRUE(t().wait_until([&] { return t().row_text(4).find("F2 through") == std::string::npos; }))
        << t().screen_dump();
  }
  // A saved file, once it is there.
  std::string saved(std::string_view name) {
    t().wait_until([&] { return s.dir.exists(name); });
    return s.dir.read(name);
  }
};

TEST_F(FkeyMenu, EditASetAndSaveIt) {
  open_menu();
  EXPECT_EQ(text_at(t(), 1, 0, 17), "║ Function Keys ║");
  open_editor('a', "ALT F1");
  EXPECT_EQ(column_of(t(), 0, "< Pelmor Function Keys >"), 28);
  EXPECT_EQ(text_at(t(), 2, 1, 5), "▒▒▒▒▒");
  EXPECT_EQ(column_of(t(), 22, "CURRENT FILE:  (unnamed)"), 28);
  EXPECT_EQ(column_of(t(), 23, "Press PgDn when you're done, or ESC to abort"), 18);
  t().send("conn W1AW");
  t().press(Key::Down);
  t().send("mon on]mheard");
  t().press(Key::Down);
  t().press(Key::Down);
  t().send("#comment");
  t().press(Key::PageDown);
  see(4, "F2 through F10");

  t().send("k");  // Save, not the SHIFT set
  see(8, "Please enter the f-key filename now (ESC to abort)");
  EXPECT_EQ(text_at(t(), 9, 15, 12), " pelmor.key▒");
  t().send(CTRL_Y + "My.KEY");
  see(9, "my.key▒");
  back_to_menu(keys::ENTER);
  EXPECT_EQ(saved("my.key"),
            "KEY ALT F1\r\nconn W1AW\r\nKEY ALT F2\r\nmon on]mheard\r\nKEY ALT F4\r\n#comment\r\n");

  // The editor names the file now, and the prompt offers it.
  open_editor('a', "ALT F1");
  see(22, "CURRENT FILE:  my.key");
  EXPECT_EQ(text_at(t(), 2, 1, 10), "conn W1AW▒");
  back_to_menu(keys::ESC);
  t().send("l");
  see(9, "my.key▒");
  back_to_menu(keys::ESC);
  leave_menu();
  EXPECT_EQ(s.exit_program(), 0);
}

TEST_F(FkeyMenu, EscDiscardsTheEditAndALoadedFileSavesAsItCame) {
  s.dir.write("in.key", "KEY CTRL F1\r\nkept as it was\r\nKEY SHIFT F10\r\nsecond\r\n");
  open_menu();
  name_file('l', "in.key");
  open_editor('c', "CTRL F1");
  EXPECT_EQ(text_at(t(), 2, 1, 15), "kept as it was▒");
  t().send(CTRL_Y + "changed");
  t().press(Key::Down);
  t().send("new");
  see(4, "new▒");
  back_to_menu(keys::ESC);
  name_file('k', "out.key");
  // Definitions loaded with their line ends keep them: an empty line after each.
  EXPECT_EQ(saved("out.key"), "KEY CTRL F1\r\nkept as it was\r\n\r\nKEY SHIFT F10\r\nsecond\r\n\r\n");
}

TEST_F(FkeyMenu, SeventyNineCharactersKeepSeventySevenOnceTheirFieldIsLeft) {
  const std::string d79(79, 'd'), e79(79, 'e');
  s.dir.write("long.key", "KEY SHIFT F1\r\n" + d79 + "\r\nKEY SHIFT F2\r\n" + e79 + "\r\nKEY SHIFT F3\r\nshort\r\n");
  open_menu();
  name_file('l', "long.key");
  open_editor('S', "SHIFT F1");
  EXPECT_EQ(text_at(t(), 2, 1, 78), std::string(77, 'd') + " ");
  back_to_menu("\x1b[6~");  // PgDn: F1's field left, F2's never entered
  name_file('k', "cut.key");
  EXPECT_EQ(saved("cut.key"), "KEY SHIFT F1\r\n" + std::string(77, 'd') + "\r\nKEY SHIFT F2\r\n" + e79 +
                                  "\r\nKEY SHIFT F3\r\nshort\r\n");
}

// A mistyped name once emptied every set without a word.
TEST_F(FkeyMenu, LoadingAFileThatIsNotThereSaysWhyAndKeepsEverySet) {
  s.dir.write("full.key", "KEY F2\r\nplain\r\nKEY ALT F3\r\nalt\r\nKEY CTRL F4\r\nctrl\r\nKEY SHIFT F5\r\nshift\r\n");
  open_menu();
  name_file('l', "full.key");
  t().send("l");
  see(8, "Please enter the f-key filename now (ESC to abort)");
  t().send(CTRL_Y + "missing.key\r");
  ASSERT_TRUE(t().wait_for_text("Cannot load the function keys from missing.key:")) << t().screen_dump();
  EXPECT_TRUE(t().wait_for_text("No such file or directory")) << t().screen_dump();
  // The menu once the notice has had its time.
  ASSERT_TRUE(t().wait_for_row(4, "F2 through F10", 15000)) << t().screen_dump();
  open_editor('f', "F1");
  see(22, "CURRENT FILE:  full.key");
  EXPECT_EQ(text_at(t(), 4, 1, 6), "plain▒");
  back_to_menu(keys::ESC);
  name_file('k', "kept.key");
  EXPECT_EQ(saved("kept.key"), "KEY F2\r\nplain\r\n\r\nKEY ALT F3\r\nalt\r\n\r\nKEY CTRL F4\r\nctrl\r\n\r\n"
                               "KEY SHIFT F5\r\nshift\r\n\r\n");
}

TEST_F(FkeyMenu, ClicksChooseItemsAndAClickBesideAFieldDiscardsTheEdit) {
  s.dir.write("in.key", "KEY ALT F1\r\nold\r\n");
  open_menu();
  name_file('l', "in.key");
  t().click(5, 10);  // ALT F1 through ALT F10
  see(1, "ALT F1");
  t().send(CTRL_Y + "clicked away");
  see(2, "clicked away");
  t().click(12, 40);
  see(4, "F2 through F10");
  name_file('k', "out.key");
  EXPECT_EQ(saved("out.key"), "KEY ALT F1\r\nold\r\n\r\n");
  t().click(10, 5);  // Exit
  ASSERT_TRUE(t().wait_until([&] { return t().row_text(4).find("F2 through") == std::string::npos; }))
      << t().screen_dump();
  // Reporting ends with the menu: the terminal's own selection works again.
  // The mode follows the last picture of the menu's removal, so wait for it.
  const std::string& out = t().raw_output();
  EXPECT_NE(out.find("\x1b[?1000h"), std::string::npos);
  EXPECT_TRUE(t().wait_until([&] {
    size_t off = out.rfind("\x1b[?1000l");
    return off != std::string::npos && off > out.rfind("\x1b[?1000h");
  })) << "mouse reporting still on";
  EXPECT_EQ(s.exit_program(), 0);
}

TEST(FkeyMenuWithoutMouse, TheListAloneAtTheTopAndNoMouseModes) {
  PelmorSession s;
  ASSERT_TRUE(s.start_session({.env = {"TERM=vt100"}}));
  TerminalUnderTest& t = s.t();
  t.send(keys::alt('k'));
  ASSERT_TRUE(t.wait_for_row(1, "F2 through F10", 3000)) << t.screen_dump();
  EXPECT_EQ(text_at(t, 0, 0, 31), "╔═════════════════════════════╗");
  EXPECT_EQ(text_at(t, 7, 0, 31), "║ Exit                        ║");
  EXPECT_EQ(text_at(t, 8, 0, 31), "╚═════════════════════════════╝");
  t.send("s");
  ASSERT_TRUE(t.wait_for_row(1, "SHIFT F1", 3000)) << t.screen_dump();
  t.press(Key::PageDown);
  ASSERT_TRUE(t.wait_for_row(1, "F2 through F10", 3000)) << t.screen_dump();
  t.send(keys::ESC);
  ASSERT_TRUE(t.wait_until([&] { return t.row_text(1).find("F2 through") == std::string::npos; }))
      << t.screen_dump();
  EXPECT_EQ(t.raw_output().find("\x1b[?1000"), std::string::npos);
  EXPECT_EQ(s.exit_program(), 0);
}

}  // namespace
