#include "screen/fkey_menu.h"

#include "screen/fkey_editor.h"
#include "screen/key_file_save.h"

#include <cstring>
#include <deque>
#include <functional>
#include <string>

#include "config/fkey_table.h"
#include "kit/entry_field.h"
#include "kit/keys.h"
#include "tests/support/program_test.h"

namespace {
struct FkeyMenuTest : ProgramTest {
  // Each step runs when the program waits for a key with none left: it looks
  // at the screen and types the next keys. Past the last step ESC is typed,
  // so that a program that waits for more than the test expects still ends.
  std::deque<std::function<void()>> steps;
  int extra_escapes = 0;

  void SetUp() override {
    ProgramTest::SetUp();
    fkey_table = FkeyTable{};
    clock.on_wait = [this](int64_t) {
      if (keyboard.pending()) return;
      if (steps.empty()) {
        ++extra_escapes;
        keyboard.type(keys::ESC);
        return;
      }
      auto step = std::move(steps.front());
      steps.pop_front();
      step();
    };
  }
  void TearDown() override {
    EXPECT_TRUE(steps.empty()) << steps.size() << " steps never ran";
    clock.on_wait = nullptr;
    fkey_table = FkeyTable{};
    ProgramTest::TearDown();
  }
  void then(std::function<void()> step) { steps.push_back(std::move(step)); }
  void then_type(std::initializer_list<int> keys) {
    std::vector<int> k(keys);
    then([this, k] {
      for (int key : k) keyboard.type(key);
    });
  }
  // The editor's field of key n (1-10): inside row 2n - 1 is screen row 2n.
  std::string field(int n) const { return fake_screen.row_text(2 * n).substr(1, 77); }
  std::string shaded(std::string_view text) const {
    return std::string(text) + std::string(77 - text.size(), '\xB1');
  }
  int cursor_row() const { return fake_screen.cursor_row(fake_screen.cursor_window()); }
};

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

TEST_F(FkeyMenuTest, EditorShowsTheSetAndStoresAllTenAtPgDn) {
  fkeys.set_fkey_definition(KeyModifier::ALT, 1, "conn W1AW\n");
  fkeys.set_fkey_definition(KeyModifier::ALT, 10, "bye");
  fkeys.set_fkey_definition(KeyModifier::CTRL, 2, "other set");
  then([&] {
    EXPECT_EQ(fake_screen.byte_at(0, 0), 0xC9);
    EXPECT_EQ(fake_screen.attr_at(0, 0), make_attr(settings.MENUBDRFG, settings.MENUBDRBG));
    EXPECT_NE(row(0).find("< Pelmor Function Keys >"), std::string::npos);
    EXPECT_EQ(row(1).substr(1, 8), " ALT F1 ");
    EXPECT_EQ(row(19).substr(1, 9), " ALT F10 ");
    EXPECT_EQ(fake_screen.attr_at(2, 1), make_attr(settings.ENTRYKEY, settings.ENTRYBG));
    EXPECT_EQ(field(1), shaded("conn W1AW"));
    EXPECT_EQ(field(2), shaded(""));
    EXPECT_EQ(field(10), shaded("bye"));
    EXPECT_EQ(fake_screen.attr_at(1, 2), make_attr(settings.ENTRYFG, settings.ENTRYBG));
    EXPECT_EQ(fake_screen.attr_at(77, 2), make_attr(settings.ENTRYFG, settings.ENTRYBG));
    EXPECT_EQ(fake_screen.attr_at(78, 2), make_attr(settings.ENTRYKEY, settings.ENTRYBG));
    EXPECT_NE(row(22).find("CURRENT FILE:  (unnamed)"), std::string::npos);
    EXPECT_NE(row(23).find("Press PgDn when you're done, or ESC to abort"), std::string::npos);
    EXPECT_EQ(fake_screen.attr_at(40, 23), make_attr(settings.ENTRYMSG, settings.ENTRYBG));
    EXPECT_EQ(cursor_row(), 1);
    keyboard.type({keys::END});
    keyboard.type_text(" K1ABC");
    keyboard.type({keys::DOWN});
    keyboard.type_text("mon on");
    keyboard.type({keys::PGDN});
  });
  fkey_editor.edit(2);
  EXPECT_STREQ(fkeys.fkey_definition(KeyModifier::ALT, 1), "conn W1AW K1ABC");  // the line feed is gone
  EXPECT_STREQ(fkeys.fkey_definition(KeyModifier::ALT, 2), "mon on");
  EXPECT_STREQ(fkeys.fkey_definition(KeyModifier::ALT, 10), "bye");
  EXPECT_STREQ(fkeys.fkey_definition(KeyModifier::CTRL, 2), "other set");
  EXPECT_EQ(fake_screen.open_windows(), 0);
}

TEST_F(FkeyMenuTest, FieldMovesAndTheEndsThatStore) {
  using namespace keys;
  struct Case {
    const char* what;
    int set;
    std::vector<int> keys;  // after an 'x' typed in the first field; an ESC follows
    std::vector<int> rows;  // the field's row as each key is read, ESC included
    bool ends_by_itself;
    bool stores;
  };
  const Case cases[] = {
      {"enter goes to the next field", 3, {ENTER}, {1, 1, 3}, false, false},
      {"up and down wrap", 3, {UP, DOWN, DOWN}, {1, 1, 19, 1, 3}, false, false},
      {"the plain set starts at F2 and wraps past F1", 1, {UP, DOWN}, {3, 3, 19, 3}, false, false},
      {"tab stays in the field", 3, {TAB}, {1, 1, 1}, false, false},
      {"pgdn stores", 3, {PGDN}, {1, 1}, true, true},
      {"pgup stores", 3, {PGUP}, {1, 1}, true, true},
      {"enter on key 10 stores", 3, {UP, ENTER}, {1, 1, 19}, true, true},
      {"esc discards", 3, {}, {1, 1}, false, false},
      {"a click beside the field discards", 3, {mouse(40, 12)}, {1, 1}, true, false},
      {"a click on the field moves the cursor", 3, {mouse(40, 2), PGDN}, {1, 1, 1}, true, true},
  };
  fake_screen.mouse = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fkey_table = FkeyTable{};
    std::vector<int> rows;
    keyboard.on_take = [&](int) { rows.push_back(cursor_row()); };
    keyboard.type('x');
    for (int key : c.keys) keyboard.type(key);
    keyboard.type(ESC);
    fkey_editor.edit(c.set);
    keyboard.on_take = nullptr;
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(keyboard.pending(), c.ends_by_itself ? 1u : 0u);
    while (keyboard.pending()) keyboard.take_key();
    const KeyModifier m = c.set == 1 ? KeyModifier::PLAIN : KeyModifier::CTRL;
    EXPECT_STREQ(fkeys.fkey_definition(m, c.set == 1 ? 2 : 1), c.stores ? "x" : "");
    EXPECT_FALSE(fake_screen.mouse_reporting);
    EXPECT_EQ(fake_screen.open_windows(), 0);
  }
}

TEST_F(FkeyMenuTest, PlainF1IsReservedAndNeverStored) {
  fkeys.set_fkey_definition(KeyModifier::PLAIN, 1, "help text that was in the file");
  then([&] {
    EXPECT_EQ(row(1).substr(1, 4), " F1 ");
    EXPECT_EQ(field(1), "RESERVED" + std::string(69, ' '));
    EXPECT_EQ(field(2), shaded(""));
    EXPECT_EQ(cursor_row(), 3);
    keyboard.type(keys::PGDN);
  });
  fkey_editor.edit(1);
  EXPECT_STREQ(fkeys.fkey_definition(KeyModifier::PLAIN, 1), "help text that was in the file");
}

TEST_F(FkeyMenuTest, SeventyNineCharactersKeepSeventySevenOnlyWhereTheFieldWasEntered) {
  const std::string long79(79, 'd');
  fkeys.set_fkey_definition(KeyModifier::SHIFT, 1, long79);
  fkeys.set_fkey_definition(KeyModifier::SHIFT, 3, long79);
  fkeys.set_fkey_definition(KeyModifier::SHIFT, 5, long79 + "\n");
  then([&] {
    EXPECT_EQ(field(1), std::string(77, 'd'));
    EXPECT_EQ(fake_screen.byte_at(78, 2), ' ');  // nothing of it beside the field
    keyboard.type({keys::DOWN, keys::PGDN});
  });
  fkey_editor.edit(4);
  EXPECT_EQ(std::string(fkeys.fkey_definition(KeyModifier::SHIFT, 1)), std::string(77, 'd'));
  EXPECT_EQ(std::string(fkeys.fkey_definition(KeyModifier::SHIFT, 3)), long79);
  EXPECT_EQ(std::string(fkeys.fkey_definition(KeyModifier::SHIFT, 5)), long79);  // its line end gone all the same
}

TEST_F(FkeyMenuTest, EscDiscardsEveryChangeOfTheRun) {
  fkeys.set_fkey_definition(KeyModifier::ALT, 3, "keep\n");
  then([&] {
    keyboard.type_text("new");
    keyboard.type({keys::DOWN, keys::DOWN, KEY_CLEAR_FIELD});
    keyboard.type_text("gone");
    keyboard.type(keys::ESC);
  });
  fkey_editor.edit(2);
  EXPECT_STREQ(fkeys.fkey_definition(KeyModifier::ALT, 1), "");
  EXPECT_STREQ(fkeys.fkey_definition(KeyModifier::ALT, 3), "keep\n");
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
