#include "screen/fkey_menu.h"

#include <string>

#include "config/fkey_table.h"
#include "kit/entry_field.h"
#include "kit/keys.h"
#include "screen/key_file_save.h"
#include "tests/support/fkey_screen_test.h"

namespace {
struct FkeyMenuTest : FkeyScreenTest {};

TEST_F(FkeyMenuTest, MenuAtTheTopLeftWithItsColoursAndTheFirstItemLit) {
  then([&] {
    EXPECT_EQ(row(0).substr(0, 31), "\xC9" + std::string(29, '\xCD') + "\xBB");
    EXPECT_EQ(row(1).substr(0, 31), "\xBA F2 through F10              \xBA");
    EXPECT_EQ(row(6).substr(0, 31), "\xBA Save function keys to file  \xBA");
    EXPECT_EQ(row(7).substr(0, 31), "\xBA Exit                        \xBA");
    EXPECT_EQ(row(8).substr(0, 31), "\xC8" + std::string(29, '\xCD') + "\xBC");
    EXPECT_EQ(fake_screen.attr_at(0, 0), make_attr(settings.MENUBDRFG, settings.MENUBDRBG));
    EXPECT_EQ(fake_screen.attr_at(1, 1), make_attr(settings.MENUSELFG, settings.MENUSELBG));
    EXPECT_EQ(fake_screen.attr_at(2, 2), make_attr(settings.MENUFIRSTFG, settings.MENUFIRSTBG));  // A
    EXPECT_EQ(fake_screen.attr_at(16, 6), make_attr(settings.MENUFIRSTFG, settings.MENUFIRSTBG));  // k
    EXPECT_EQ(fake_screen.attr_at(3, 2), make_attr(settings.MENUFG, settings.MENUBG));
    EXPECT_EQ(fake_screen.attr_at(29, 2), make_attr(settings.MENUFG, settings.MENUBG));
    keyboard.type({keys::UP, keys::ENTER});  // wraps to Exit
  });
  fkey_menu.run();
  EXPECT_EQ(fake_screen.open_windows(), 0);
  EXPECT_EQ(extra_escapes, 0);
}

TEST_F(FkeyMenuTest, WithAMouseTheListHangsBelowAMenuBarAndTakesClicks) {
  fake_screen.mouse = true;
  then([&] {
    EXPECT_EQ(row(1).substr(0, 17), "\xBA Function Keys \xBA");
    EXPECT_EQ(row(3).substr(0, 2), "\xC9\xCD");
    EXPECT_EQ(row(4).substr(0, 31), "\xBA F2 through F10              \xBA");
    EXPECT_EQ(row(10).substr(0, 31), "\xBA Exit                        \xBA");
    EXPECT_EQ(row(11).substr(0, 2), "\xC8\xCD");
    EXPECT_TRUE(fake_screen.mouse_reporting);
    keyboard.type(keys::mouse(5, 5));  // ALT F1 through ALT F10
  });
  then([&] {
    EXPECT_EQ(row(1).substr(1, 8), " ALT F1 ");
    EXPECT_TRUE(fake_screen.mouse_reporting);
    keyboard.type(keys::ESC);
  });
  then([&] {
    EXPECT_EQ(cursor_row(), 0);  // back with the first item lit
    keyboard.type(keys::mouse(10, 10));  // Exit
  });
  fkey_menu.run();
  EXPECT_FALSE(fake_screen.mouse_reporting);
  EXPECT_EQ(extra_escapes, 0);
}

TEST_F(FkeyMenuTest, HotLettersChooseAtOnce) {
  then_type({'S'});  // the SHIFT set, not Save
  then([&] {
    EXPECT_EQ(row(1).substr(1, 9), " SHIFT F1");
    keyboard.type(keys::ESC);
  });
  then_type({'k'});  // Save
  then([&] {
    EXPECT_EQ(row(8).substr(15, 50), "Please enter the f-key filename now (ESC to abort)");
    keyboard.type(keys::ESC);
  });
  then_type({'c'});
  then([&] {
    EXPECT_EQ(row(1).substr(1, 8), " CTRL F1");
    keyboard.type(keys::ESC);
  });
  then_type({'f'});
  then([&] {
    EXPECT_EQ(row(1).substr(1, 4), " F1 ");
    keyboard.type(keys::ESC);
  });
  then_type({'e'});
  fkey_menu.run();
  EXPECT_EQ(extra_escapes, 0);
}

TEST_F(FkeyMenuTest, FileNamePromptOffersTheKeyFileAndGivesLowerCase) {
  then([&] {
    EXPECT_EQ(fake_screen.attr_at(14, 7), DEFAULT_FRAME_ATTR);
    EXPECT_EQ(fake_screen.byte_at(67, 11), 0xBC);
    EXPECT_EQ(row(8).substr(15, 50), "Please enter the f-key filename now (ESC to abort)");
    EXPECT_EQ(row(9).substr(15, 50), " pelmor.key" + std::string(38, '\xB1') + " ");
    EXPECT_EQ(fake_screen.attr_at(16, 9), make_attr(settings.ENTRYFG, settings.ENTRYBG));
    EXPECT_EQ(fake_screen.attr_at(15, 8), make_attr(settings.ENTRYKEY, settings.ENTRYBG));
    keyboard.type(KEY_CLEAR_FIELD);
    keyboard.type_text("MY.KEY\r");
  });
  EXPECT_EQ(key_file_save.ask_file_name(), "my.key");
  EXPECT_EQ(fake_screen.open_windows(), 0);

  fkey_table.file_name = "other.key";
  then([&] {
    EXPECT_EQ(row(9).substr(16, 10), "other.key\xB1");
    keyboard.type(keys::DOWN);
  });
  EXPECT_EQ(key_file_save.ask_file_name(), "other.key");

  then_type({keys::ESC});
  EXPECT_EQ(key_file_save.ask_file_name(), "");
  then_type({KEY_CLEAR_FIELD, keys::ENTER});
  EXPECT_EQ(key_file_save.ask_file_name(), "");
}

// A mistyped name must cost nothing: the keys, edits not yet saved among them,
// stay, and the notice names the file and the reason.
TEST_F(FkeyMenuTest, LoadingAFileThatIsNotThereSaysWhyAndKeepsEverySet) {
  fkeys.set_fkey_definition(KeyModifier::PLAIN, 2, "a");
  fkeys.set_fkey_definition(KeyModifier::SHIFT, 10, "b");
  fkey_table.file_name = "old.key";
  std::string notice;
  then_type({'l'});
  then([&] {
    keyboard.type(KEY_CLEAR_FIELD);
    keyboard.type_text("/nonexistent/dir/none.key\r");
  });
  then([&] {
    for (int r = 5; r <= 12; ++r) notice += row(r) + "\n";
    keyboard.type('f');  // read once the notice has gone
  });
  then([&] {
    EXPECT_NE(row(22).find("CURRENT FILE:  old.key"), std::string::npos);
    keyboard.type(keys::ESC);
  });
  then_type({keys::ESC});
  fkey_menu.run();
  EXPECT_NE(notice.find("Cannot load the function keys from /nonexistent/dir/none.key:"), std::string::npos)
      << notice;
  EXPECT_NE(notice.find("No such file or directory"), std::string::npos) << notice;
  EXPECT_STREQ(fkeys.fkey_definition(KeyModifier::PLAIN, 2), "a");
  EXPECT_STREQ(fkeys.fkey_definition(KeyModifier::SHIFT, 10), "b");
  EXPECT_STREQ(fkeys.fkey_file_name(), "old.key");
  EXPECT_EQ(extra_escapes, 0);
}

TEST_F(FkeyMenuTest, AbandonedPromptLoadsNothing) {
  fkeys.set_fkey_definition(KeyModifier::CTRL, 4, "stays");
  then_type({'l'});
  then_type({keys::ESC});
  then_type({'e'});
  fkey_menu.run();
  EXPECT_STREQ(fkeys.fkey_definition(KeyModifier::CTRL, 4), "stays");
  EXPECT_EQ(extra_escapes, 0);
}
}  // namespace
