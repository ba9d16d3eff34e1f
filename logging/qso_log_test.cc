#include "logging/qso_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit/keys.h"
#include "logging/adif_export.h"
#include "logging/qso_fields.h"
#include "logging/window_log.h"
#include "tests/support/program_test.h"

namespace {
namespace fs = std::filesystem;

void set(QsoEntry& e, int i, const char* text) { std::strcpy(qso_text(e, i), text); }

TEST(QsoRecordText, FilledFieldsInOrderEmptyOnesLeftOut) {
  struct Case {
    std::vector<std::pair<int, const char*>> fields;
    const char* lines;
  } cases[] = {
      {{}, "\n\n"},
      {{{0, "XX0XX"}}, "Callsign: XX0XX\n\n\n"},
      {{{12, "the end"}, {0, "XX0XX"}, {2, "05 Mar 1993"}, {5, "SSB"}, {1, "14.230"}},
       "Callsign: XX0XX\nFrequency: 14.230\nDate: 05 Mar 1993\nMode: SSB\nComments: the end\n\n\n"},
      {{{3, "20:14"}, {4, "20:30"}, {6, "100W"}, {7, "59"}, {8, "57"}, {9, "Springfield"}, {10, " Joe "},
        {11, "via bureau"}},
       "Time_on: 20:14\nTime_off: 20:30\nPower: 100W\nRPT RCVD: 59\nRPT SENT: 57\nQTH: Springfield\n"
       "Name:  Joe \nQSL Info: via bureau\n\n\n"},
  };
  for (const Case& c : cases) {
    QsoEntry e{};
    for (auto [i, text] : c.fields) set(e, i, text);
    EXPECT_EQ(qso_record_text(e), c.lines);
  }
}

TEST(QsoLogHeader, TheFirst22CharactersDecide) {
  EXPECT_TRUE(is_qso_log_header("*** Pelmor QSO LOG ***"));
  EXPECT_TRUE(is_qso_log_header("*** Pelmor QSO LOG ***and more"));
  EXPECT_FALSE(is_qso_log_header("*** Pelmor QSO LOG **"));
  EXPECT_FALSE(is_qso_log_header(""));
  EXPECT_FALSE(is_qso_log_header(" *** Pelmor QSO LOG ***"));
}

// Saving from the fake program, in a scratch directory of its own.
struct SaveQsoTest : ProgramTest {
  fs::path old_dir, dir;
  std::vector<std::string> seen;  // the screen's rows 7-12 at every wait
  std::string script;             // typed one key per wait, as an operator would
  void SetUp() override {
    ProgramTest::SetUp();
    old_dir = fs::current_path();
    char name[] = "/tmp/pelmor-qso-log-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
    fs::current_path(dir);
    build_layout();
    set(window_logs.record(0).qso, 0, "XX0XX");
    set(window_logs.record(0).qso, 5, "SSB");
    clock.on_wait = [&](int64_t) {
      std::string rows;
      for (int r = 7; r <= 12; ++r) rows += fake_screen.row_text(r) + "\n";
      if (seen.empty() || seen.back() != rows) seen.push_back(rows);
      if (!script.empty()) {
        keyboard.type(static_cast<unsigned char>(script[0]));
        script.erase(0, 1);
      }
    };
  }
  void TearDown() override {
    ProgramTest::TearDown();
    fs::current_path(old_dir);
    fs::remove_all(dir);
  }
  std::string file(const char* name) {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void write(const char* name, std::string_view content) {
    std::ofstream(dir / name, std::ios::binary) << content;
  }
  bool saw(std::string_view text) const {
    for (auto& s : seen)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
  int save(const char* keys) {
    script = keys;
    return qso_log.save(0);
  }
};

constexpr const char* RECORD = "Callsign: XX0XX\r\nMode: SSB\r\n\r\n\r\n";

TEST_F(SaveQsoTest, ANewFileGetsTheHeaderAndTheNextRecordIsAppended) {
  EXPECT_EQ(save("QSOS.LOG\r"), QSO_SAVED);
  EXPECT_TRUE(saw("Please enter the filename now, or if you're"));
  EXPECT_EQ(file("qsos.log"), std::string("*** Pelmor QSO LOG ***\r\n") + RECORD);
  seen.clear();
  EXPECT_EQ(save("qsos.log\r"), QSO_SAVED);
  EXPECT_FALSE(saw("WARNING!!!"));
  EXPECT_EQ(file("qsos.log"), std::string("*** Pelmor QSO LOG ***\r\n") + RECORD + RECORD);
  EXPECT_EQ(fake_screen.open_windows(), 5);
}

TEST_F(SaveQsoTest, AForeignFileIsUsedOnlyAfterYes) {
  write("notes.txt", "shopping list\r\n");
  EXPECT_EQ(save("notes.txt\rn"), QSO_REFUSED);
  EXPECT_TRUE(saw("WARNING!!!"));
  EXPECT_TRUE(saw("File notes.txt is NOT a Pelmor log!"));
  EXPECT_TRUE(saw("Use anyways? [y/N]"));
  EXPECT_EQ(file("notes.txt"), "shopping list\r\n");
  EXPECT_EQ(save("notes.txt\rY"), QSO_SAVED);
  EXPECT_EQ(file("notes.txt"), std::string("shopping list\r\n") + RECORD);
}

TEST_F(SaveQsoTest, AnEmptyFileIsNoQsoLogAndGetsNoHeader) {
  write("e.log", "");
  EXPECT_EQ(save("e.log\ry"), QSO_SAVED);
  EXPECT_TRUE(saw("File e.log is NOT a Pelmor log!"));
  EXPECT_EQ(file("e.log"), RECORD);
}

TEST_F(SaveQsoTest, AShortWarningStillTakesColumns22To58) {
  write("a", "x");
  EXPECT_EQ(save("a\rn"), QSO_REFUSED);
  bool framed = false;
  for (auto& rows : seen)
    if (rows.find("WARNING!!!") != std::string::npos) framed = rows[22] == '\xC9' && rows[58] == '\xBB';
  EXPECT_TRUE(framed);
}

TEST_F(SaveQsoTest, LogfileIsOfferedEnterTakesItEscSavesNothing) {
  settings.LOGFILE = "Offered.LOG";
  EXPECT_EQ(save("\x1b"), QSO_NO_NAME);
  EXPECT_TRUE(saw("Offered.LOG"));
  EXPECT_TRUE(fs::is_empty(dir));
  EXPECT_EQ(save("\r"), QSO_SAVED);
  EXPECT_EQ(file("Offered.LOG"), std::string("*** Pelmor QSO LOG ***\r\n") + RECORD);
  settings.LOGFILE.clear();
  EXPECT_EQ(save("\r"), QSO_NO_NAME);  // an empty name
}

// Cut to the field, Enter once appended to another file.
TEST_F(SaveQsoTest, ALongLogfileIsOfferedWholeAndEnterSavesToIt) {
  const std::string sub(60, 'q');
  fs::create_directory(dir / sub);
  settings.LOGFILE = sub + "/contacts.log";
  EXPECT_EQ(save("\r"), QSO_SAVED);
  EXPECT_EQ(file((sub + "/contacts.log").c_str()), std::string("*** Pelmor QSO LOG ***\r\n") + RECORD);
  settings.LOGFILE.clear();
}

TEST_F(SaveQsoTest, AFileThatDoesNotTakeTheRecordIsReportedWithItsReason) {
  fs::create_directory(dir / "ro");
  fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  const bool root = geteuid() == 0;
  if (!root) {
    EXPECT_EQ(save("ro/q.log\r "), QSO_NOT_WRITTEN);
    EXPECT_TRUE(saw("ERROR WRITING QSO LOG:"));
    EXPECT_TRUE(saw("ro/q.log"));
    EXPECT_TRUE(saw(std::strerror(EACCES)));
  }
  seen.clear();
  // /dev/full opens and takes nothing; it is no QSO log, so the warning comes first.
  EXPECT_EQ(save("/dev/full\ry "), QSO_NOT_WRITTEN);
  EXPECT_TRUE(saw("the contact is NOT saved"));
  EXPECT_TRUE(saw(std::strerror(ENOSPC)));
  EXPECT_EQ(fake_screen.open_windows(), 5);
}

TEST(QsoRecordLead, ALineEndAndAnEmptyLineUnlessTheFileHasThem) {
  struct Case {
    std::string_view tail, lead;
  } cases[] = {
      {"", ""},           {"\r\n\r\n", ""}, {"\n\n", ""},         {"x\n\r\n", ""},
      {"t\r\n", "\n"},   {"abc\n", "\n"},    {"hand", "\n\n"},    {"x", "\n\n"},
      {"\r\n\r", "\n"},  // a carriage return alone ends no line
  };
  for (const Case& c : cases) EXPECT_EQ(qso_record_lead(c.tail), c.lead) << testing::PrintToString(c.tail);
  // Another file holds no records to keep apart: only a line is ended.
  EXPECT_EQ(qso_record_lead("list\r\n", false), "");
  EXPECT_EQ(qso_record_lead("list", false), "\n");
  EXPECT_EQ(qso_record_lead("", false), "");
}

// A log edited by hand, its last line without a line end: the new record
// used to be glued to it and lost to the export.
TEST_F(SaveQsoTest, ARecordAfterALastLineWithoutItsEndStaysARecordOfItsOwn) {
  write("hand.log", "*** Pelmor QSO LOG ***\r\nCallsign: K5AB\r\nComments: edited by hand");
  EXPECT_EQ(save("hand.log\r"), QSO_SAVED);
  EXPECT_EQ(file("hand.log"), std::string("*** Pelmor QSO LOG ***\r\nCallsign: K5AB\r\nComments: edited by hand"
                                          "\r\n\r\n") + RECORD);
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(export_adif((dir / "hand.log").string(), out, stderr), 0);
  fclose(out);
  const std::string adif(text, size);
  free(text);
  EXPECT_NE(adif.find("<CALL:4>K5AB\n<COMMENT:14>edited by hand\n<EOR>"), std::string::npos) << adif;
  EXPECT_NE(adif.find("<CALL:5>XX0XX\n<MODE:3>SSB\n<EOR>"), std::string::npos) << adif;
}

// A directory once said "File exists"; a FIFO held the open for good.
TEST_F(SaveQsoTest, ADirectoryOrAFifoIsRefusedWithWhatItIs) {
  fs::create_directory(dir / "logs");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(save("logs\r "), QSO_NOT_WRITTEN);
  EXPECT_TRUE(saw("ERROR WRITING QSO LOG:"));
  EXPECT_TRUE(saw("Is a directory"));
  EXPECT_FALSE(saw("File exists"));
  seen.clear();
  EXPECT_EQ(save("fifo\r "), QSO_NOT_WRITTEN);
  EXPECT_TRUE(saw("Is a FIFO"));
  EXPECT_TRUE(saw("the contact is NOT saved"));
  EXPECT_EQ(fake_screen.open_windows(), 5);
}
}  // namespace
