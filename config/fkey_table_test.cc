#include "config/fkey_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/temp_dir.h"

namespace {
using M = KeyModifier;
using namespace std::string_literals;

FkeyTable load_text(const std::string& bytes) {
  FkeyTable table;
  table.entries[1][4][0] = 'x';  // something to be emptied
  FilePtr f(fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb"));
  if (!f) {
    ADD_FAILURE() << "fmemopen";
    return table;
  }
  TextReader reader(f.get());
  load_fkey_lines(reader, table);
  return table;
}

struct Entry {
  M modifier;
  int key;
  std::string text;
};

// Every entry of the table not listed must be empty.
void expect_entries(const FkeyTable& t, const std::vector<Entry>& want, const std::string& what) {
  for (int m = 0; m < FKEY_SETS; ++m)
    for (int k = 1; k <= FKEYS; ++k) {
      std::string expected;
      for (const Entry& e : want)
        if (static_cast<int>(e.modifier) == m && e.key == k) expected = e.text;
      EXPECT_EQ(std::string(t.entries[m][k - 1]), expected) << what << ": set " << m << " key " << k;
    }
}

TEST(KeyFileLoader, FilesBecomeEntries) {
  const std::string long100(100, 'z');
  struct Case {
    std::string name;
    std::string file;
    std::vector<Entry> entries;
  } cases[] = {
      {"plain and modified keys", "KEY F2\nconnect W1AW\nKEY ALT F3\nalt three\nKEY CTRL F10\nc10\nKEY SHIFT F1\ns1\n",
       {{M::PLAIN, 2, "connect W1AW\n"}, {M::ALT, 3, "alt three\n"}, {M::CTRL, 10, "c10\n"}, {M::SHIFT, 1, "s1\n"}}},
      {"lower case, comment on the KEY line, blanks before", "  key alt f3   # the beacon\nbeacon\n",
       {{M::ALT, 3, "beacon\n"}}},
      {"the definition line is raw: #, leading blanks, KEY", "KEY F4\n  # not a comment\nKEY F5\nKEY F6\n",
       {{M::PLAIN, 4, "  # not a comment\n"}, {M::PLAIN, 5, "KEY F6\n"}}},
      {"an empty definition line keeps its line feed", "KEY F7\n\n", {{M::PLAIN, 7, "\n"}}},
      {"F25 is F2, F100 is F10, F1x and F11 name nothing", "KEY F25\ntwo\nKEY F100\nten\nKEY F1x\nlost\nKEY F11\nlost too\n",
       {{M::PLAIN, 2, "two\n"}, {M::PLAIN, 10, "ten\n"}}},
      {"F1 in full", "KEY F1\nhelp?\nKEY ALT F1\naf1\n", {{M::PLAIN, 1, "help?\n"}, {M::ALT, 1, "af1\n"}}},
      {"words that only begin with the modifiers and KEY",
       "KEYS ALTERNATE F2\nalt2\nKEYPAD CTRLX F3\nc3\nKEY SHIFTED F4\ns4\n",
       {{M::ALT, 2, "alt2\n"}, {M::CTRL, 3, "c3\n"}, {M::SHIFT, 4, "s4\n"}}},
      {"a modifier without a name: the definition is dropped", "KEY ALT\ndropped\nKEY F2\nkept\n", {{M::PLAIN, 2, "kept\n"}}},
      {"other lines are ignored", "# comment\n\n   \nMONITOR ON\nF2 text\nKEY F3\nthree\n", {{M::PLAIN, 3, "three\n"}}},
      {"a later definition replaces an earlier one", "KEY F2\nfirst\nKEY F2\nsecond\n", {{M::PLAIN, 2, "second\n"}}},
      {"carriage returns vanish, Ctrl-Z ends the file", "KEY F2\r\ntwo\r\nKEY F3\r\n\x1a" "KEY F4\nfour\n",
       {{M::PLAIN, 2, "two\n"}}},
      {"79 characters and more are cut to 79 without the line feed",
       "KEY F2\n" + long100 + "\nKEY F3\n" + std::string(78, 'y') + "\nKEY F4\n" + std::string(79, 'w') + "\n",
       {{M::PLAIN, 2, std::string(79, 'z')}, {M::PLAIN, 3, std::string(78, 'y') + "\n"}, {M::PLAIN, 4, std::string(79, 'w')}}},
      // Mended: a last definition line without its line feed is not lost.
      {"a last definition line without a line feed", "KEY F2\nno line end", {{M::PLAIN, 2, "no line end"}}},
      {"a KEY line at the very end has no definition", "KEY F2\ntwo\nKEY F3\n", {{M::PLAIN, 2, "two\n"}}},
      {"a NUL ends a definition and a KEY line", "KEY F2\nab\0cd\nKEY F3\0 junk\nthree\n"s,
       {{M::PLAIN, 2, "ab"}, {M::PLAIN, 3, "three\n"}}},
      {"a line longer than 511 characters comes in pieces, each a line",
       "KEY F2\n" + std::string(511, 'a') + "KEY F3\nthree\n",
       {{M::PLAIN, 2, std::string(79, 'a')}, {M::PLAIN, 3, "three\n"}}},
  };
  for (const Case& c : cases) expect_entries(load_text(c.file), c.entries, c.name);
}

TEST(KeyFileLoader, AnyBytesAtAllAreSafe) {
  std::string binary;
  for (int i = 0; i < 200000; ++i) binary += static_cast<char>((i * 131 + i / 7) & 0xFF);
  std::string many;
  for (int i = 0; i < 10000; ++i) many += "KEY SHIFT F" + std::to_string(i % 12) + "\n" + std::to_string(i) + "\n";
  std::string huge = "KEY F2\n" + std::string(1 << 20, 'q');
  for (const std::string* bytes : {&binary, &many, &huge}) {
    FkeyTable t = load_text(*bytes);
    for (auto& set : t.entries)
      for (auto& e : set) EXPECT_LE(std::strlen(e), static_cast<size_t>(FKEY_CHARS));
  }
  EXPECT_STREQ(load_text(many).entries[3][9], "9994\n");  // SHIFT F10, the last
  EXPECT_EQ(std::string(load_text(huge).entries[0][1]), std::string(79, 'q'));
}

struct KeyFileTest : ::testing::Test {
  TempDir dir;
  FkeyTable fkey_table;
  FkeyStore fkeys{fkey_table};
  std::string path(const std::string& name) { return dir.path() + "/" + name; }
  void write(const std::string& name, const std::string& text) {
    std::string reason;
    ASSERT_TRUE(dir.write(name, text, reason)) << reason;
  }
  std::string read(const std::string& name) {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(KeyFileTest, LoadReplacesTheTableAndTheFileName) {
  write("a.key", "KEY F2\ntwo\n");
  fkeys.set_fkey_definition(M::CTRL, 5, "stale");
  EXPECT_TRUE(fkeys.load_fkey_file(path("a.key")));
  EXPECT_STREQ(fkeys.fkey_definition(M::PLAIN, 2), "two\n");
  EXPECT_STREQ(fkeys.fkey_definition(M::CTRL, 5), "");
  EXPECT_EQ(fkeys.fkey_file_name(), path("a.key"));
}

// A mistyped name, or a name of something that is no file, keeps every
// definition and says why; a FIFO without a writer does not hold the load.
TEST_F(KeyFileTest, ALoadThatCannotOpenLeavesTheTableAndSaysWhy) {
  write("a.key", "KEY F2\ntwo\n");
  ASSERT_TRUE(fkeys.load_fkey_file(path("a.key")));
  fkeys.set_fkey_definition(M::CTRL, 5, "edited, not saved");
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  struct Case {
    std::string name;
    bool missing;
    const char* reason;
  } cases[] = {
      {path("missing.key"), true, "No such file or directory"},
      {path("fifo"), false, "Is a FIFO"},
      {dir.path(), false, "Is a directory"},
      {"/dev/zero", false, "Is a device"},
  };
  for (const Case& c : cases) {
    KeyFileNote note;
    EXPECT_FALSE(fkeys.load_fkey_file(c.name, note)) << c.name;
    EXPECT_EQ(note.error.missing, c.missing) << c.name;
    EXPECT_EQ(note.error.reason, c.reason) << c.name;
    EXPECT_STREQ(fkeys.fkey_definition(M::PLAIN, 2), "two\n") << c.name;
    EXPECT_STREQ(fkeys.fkey_definition(M::CTRL, 5), "edited, not saved") << c.name;
    EXPECT_EQ(fkeys.fkey_file_name(), path("a.key")) << c.name;
  }
  unlink(path("fifo").c_str());
}

// A huge sparse file, or one that never ends, is read only as far as a key
// file can reach; what came before counts.
TEST_F(KeyFileTest, AFileLargerThanAnyKeyFileIsReadOnlyThatFarAndSaidSo) {
  write("big.key", "KEY F3\nthree\n" + std::string(KEY_FILE_BYTES, '\n') + "KEY F4\nfour\n");
  KeyFileNote note;
  ASSERT_TRUE(fkeys.load_fkey_file(path("big.key"), note));
  EXPECT_TRUE(note.too_large);
  EXPECT_STREQ(fkeys.fkey_definition(M::PLAIN, 3), "three\n");
  EXPECT_STREQ(fkeys.fkey_definition(M::PLAIN, 4), "");
  EXPECT_EQ(fkeys.fkey_file_name(), path("big.key"));

  write("a.key", "KEY F2\ntwo\n");
  ASSERT_TRUE(fkeys.load_fkey_file(path("a.key"), note));
  EXPECT_FALSE(note.too_large);
}

// A name longer than any field is kept whole: the next save goes to it.
TEST_F(KeyFileTest, TheCurrentNameIsNeverCut) {
  const std::string name = path(std::string(120, 'k') + ".key");
  write(name.substr(dir.path().size() + 1), "KEY F2\ntwo\n");
  ASSERT_TRUE(fkeys.load_fkey_file(name));
  EXPECT_EQ(fkeys.fkey_file_name(), name);
}

TEST_F(KeyFileTest, SaveWritesEveryDefinedKeyButHelpInCrLfAndLoadsBackTheSame) {
  write("a.key", "KEY F1\nreserved\nKEY SHIFT F3\ns3\nKEY F2\ntwo]three]\nKEY ALT F10\n\n");
  ASSERT_TRUE(fkeys.load_fkey_file(path("a.key")));
  fkeys.set_fkey_definition(M::CTRL, 1, "typed in the editor");
  std::string reason;
  ASSERT_TRUE(fkeys.save_fkey_file(path("b.key"), nullptr, reason)) << reason;
  EXPECT_EQ(read("b.key"),
            "KEY F2\r\ntwo]three]\r\n\r\n"
            "KEY ALT F10\r\n\r\n\r\n"
            "KEY CTRL F1\r\ntyped in the editor\r\n"
            "KEY SHIFT F3\r\ns3\r\n\r\n");
  EXPECT_EQ(fkeys.fkey_file_name(), path("b.key"));

  // A definition from the editor comes back with the line feed of its line.
  FkeyTable before = fkey_table;
  std::strcat(before.entries[2][0], "\n");
  ASSERT_TRUE(fkeys.load_fkey_file(path("b.key")));
  for (int m = 0; m < FKEY_SETS; ++m)
    for (int k = 1; k <= FKEYS; ++k) {
      if (m == 0 && k == 1) continue;
      EXPECT_STREQ(fkey_table.entries[m][k - 1], before.entries[m][k - 1]) << m << " " << k;
    }
  EXPECT_STREQ(fkeys.fkey_definition(M::PLAIN, 1), "");  // never saved
}

TEST_F(KeyFileTest, AnExistingFileIsReplacedOnlyWhenTheQuestionSaysYes) {
  write("old.key", "precious");
  fkeys.set_fkey_definition(M::PLAIN, 2, "new");
  std::vector<std::string> asked;
  std::string reason;
  EXPECT_FALSE(fkeys.save_fkey_file(
      path("old.key"),
      [&](std::string_view n) {
        asked.emplace_back(n);
        return false;
      },
      reason));
  EXPECT_EQ(reason, "");
  EXPECT_EQ(read("old.key"), "precious");
  EXPECT_STREQ(fkeys.fkey_file_name(), "");
  EXPECT_EQ(asked, std::vector<std::string>{path("old.key")});

  EXPECT_TRUE(fkeys.save_fkey_file(
      path("old.key"), [](std::string_view) { return true; }, reason));
  EXPECT_EQ(read("old.key"), "KEY F2\r\nnew\r\n");

  bool asked_again = false;
  EXPECT_TRUE(fkeys.save_fkey_file(
      path("fresh.key"), [&](std::string_view) { return asked_again = true; }, reason));
  EXPECT_FALSE(asked_again);
}

TEST_F(KeyFileTest, AFailedSaveSaysWhy) {
  fkeys.set_fkey_definition(M::PLAIN, 2, "two");
  std::string reason;
  EXPECT_FALSE(fkeys.save_fkey_file(path("no/such/dir.key"), nullptr, reason));
  EXPECT_EQ(reason, "No such file or directory");
  EXPECT_STREQ(fkeys.fkey_file_name(), "");
  // A full disk shows only at the flush.
  EXPECT_FALSE(fkeys.save_fkey_file(
      "/dev/full", [](std::string_view) { return true; }, reason));
  EXPECT_EQ(reason, "No space left on device");
  // A FIFO would hold the open until a reader came; a directory says so.
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  bool asked = false;
  EXPECT_FALSE(fkeys.save_fkey_file(
      path("fifo"), [&](std::string_view) { return asked = true; }, reason));
  EXPECT_EQ(reason, "Is a FIFO");
  EXPECT_FALSE(fkeys.save_fkey_file(
      dir.path(), [&](std::string_view) { return asked = true; }, reason));
  EXPECT_EQ(reason, "Is a directory");
  EXPECT_FALSE(asked);
  unlink(path("fifo").c_str());
}

TEST(KeyLine, NamesTheSetAndKey) {
  struct Case {
    const char* line;
    M modifier;
    int key;
  } cases[] = {
      {"KEY F2", M::PLAIN, 2}, {"key shift f9 # x", M::SHIFT, 9}, {"Key Ctrl F10", M::CTRL, 10},
      {"KEY", M::PLAIN, 0},    {"KEY ALT", M::ALT, 0},            {"KEY G2", M::PLAIN, 0},
      {"KE F2", M::PLAIN, -1}, {"# KEY F2", M::PLAIN, -1},        {"", M::PLAIN, -1},
  };
  for (const Case& c : cases) {
    KeyLine k = parse_key_line(c.line);
    EXPECT_EQ(k.key, c.key) << c.line;
    if (k.key >= 0) {
      EXPECT_EQ(k.modifier, c.modifier) << c.line;
    }
  }
}
}  // namespace
