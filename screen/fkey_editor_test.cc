#include "screen/fkey_editor.h"

#include <string>

#include "config/fkey_table.h"
#include "kit/entry_field.h"
#include "kit/keys.h"
#include "tests/support/fkey_screen_test.h"

namespace {
struct FkeyEditorTest : FkeyScreenTest {};

TEST_F(FkeyEditorTest, EditorShowsTheSetAndStoresAllTenAtPgDn) {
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

TEST_F(FkeyEditorTest, FieldMovesAndTheEndsThatStore) {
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

TEST_F(FkeyEditorTest, PlainF1IsReservedAndNeverStored) {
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

TEST_F(FkeyEditorTest, SeventyNineCharactersKeepSeventySevenOnlyWhereTheFieldWasEntered) {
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

TEST_F(FkeyEditorTest, EscDiscardsEveryChangeOfTheRun) {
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
}  // namespace
