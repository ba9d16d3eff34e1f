// The QSO logger end to end: the form on ALT-G, the QSO log file on disk byte
// for byte, the header check, the unsaved contact at exit, the external
// logger, and pelmor --adif.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "tests/pelmor_session.h"

namespace {

constexpr const char* HEADER = "*** Pelmor QSO LOG ***\r\n";

class QsoLogger : public ::testing::Test {
 protected:
  PelmorSession s;
  TerminalUnderTest& t() { return s.t(); }

  bool gone(std::string_view text) {
    return t().wait_until([&] {
      for (int r = 0; r < 25; ++r)
        if (t().row_text(r).find(text) != std::string::npos) return false;
      return true;
    }, 5000);
  }
  void open_form() {
    t().send(keys::alt('g'));
    ASSERT_TRUE(t().wait_for_text("< Pelmor QSO Logger >")) << t().screen_dump();
    ASSERT_TRUE(t().wait_for_text("Press ESC when you're done"));
  }
  // ESC ends the form; the save is offered.
  void close_form_to_prompt() {
    t().send(keys::ESC);
    ASSERT_TRUE(t().wait_for_text("Please enter the filename now, or if you're")) << t().screen_dump();
  }
  void save_as(std::string_view name) {
    t().send(name);
    t().send(keys::ENTER);
    ASSERT_TRUE(gone("Please enter the filename now")) << t().screen_dump();
  }
  void answer_warning(std::string_view name, std::string_view key) {
    ASSERT_TRUE(t().wait_for_text("WARNING!!!")) << t().screen_dump();
    EXPECT_TRUE(t().wait_for_text("File " + std::string(name) + " is NOT a Pelmor log!"));
    EXPECT_TRUE(t().wait_for_text("Use anyways? [y/N]"));
    t().send(key);
    ASSERT_TRUE(gone("WARNING!!!")) << t().screen_dump();
  }
  // Waits until the file holds want (the save is done when the prompt goes).
  void expect_file(std::string_view name, std::string_view want) {
    t().wait_until([&] { return s.dir.read(name) == want; }, 3000);
    EXPECT_EQ(s.dir.read(name), want);
  }
};

TEST_F(QsoLogger, ANewFileGetsTheHeaderAndTheNextRecordNoSecondOne) {
  ASSERT_TRUE(s.start_session());
  open_form();
  t().send("XX0XX\r14.230\r");
  t().send(keys::DOWN);  // past DATE
  t().send(keys::DOWN);
  t().send(keys::DOWN);  // MODE
  t().send("SSB");
  close_form_to_prompt();
  save_as("QSOS.LOG");
  expect_file("qsos.log", std::string(HEADER) + "Callsign: XX0XX\r\nFrequency: 14.230\r\nMode: SSB\r\n\r\n\r\n");
  ASSERT_TRUE(gone("< Pelmor QSO Logger >"));

  // The form comes back with the last contact; a first character replaces a field.
  open_form();
  EXPECT_EQ(text_at(t(), 3, 18, 5), "XX0XX");
  t().send("XX0XY");
  close_form_to_prompt();
  save_as("qsos.log");
  expect_file("qsos.log", std::string(HEADER) + "Callsign: XX0XX\r\nFrequency: 14.230\r\nMode: SSB\r\n\r\n\r\n" +
                              "Callsign: XX0XY\r\nFrequency: 14.230\r\nMode: SSB\r\n\r\n\r\n");
  EXPECT_EQ(s.exit_program(), 0);  // saved: no warning
}

TEST_F(QsoLogger, AForeignFileIsLeftAloneUnlessUseAnywaysIsAnsweredYes) {
  s.dir.write("notes.txt", "shopping list\r\n");
  ASSERT_TRUE(s.start_session());
  open_form();
  t().send("W1AW");
  close_form_to_prompt();
  save_as("notes.txt");
  answer_warning("notes.txt", "n");
  EXPECT_EQ(s.dir.read("notes.txt"), "shopping list\r\n");
  // Refused: the contact was dropped, so the unchanged form is offered again.
  open_form();
  close_form_to_prompt();
  save_as("notes.txt");
  answer_warning("notes.txt", "y");
  expect_file("notes.txt", "shopping list\r\nCallsign: W1AW\r\n\r\n\r\n");
  EXPECT_EQ(s.exit_program(), 0);
}

TEST_F(QsoLogger, AnEmptyExistingFileIsAskedAboutAndGetsNoHeader) {
  s.dir.write("empty.log", "");
  ASSERT_TRUE(s.start_session({.config = "LOGFILE empty.log\n"}));
  open_form();
  t().send("K1ABC");
  close_form_to_prompt();
  EXPECT_TRUE(t().wait_for_text("empty.log"));  // LOGFILE offered
  t().send(keys::ENTER);
  answer_warning("empty.log", "Y");
  expect_file("empty.log", "Callsign: K1ABC\r\n\r\n\r\n");
  EXPECT_EQ(s.exit_program(), 0);
}

TEST_F(QsoLogger, AnUnsavedContactIsWarnedAboutAtExit) {
  ASSERT_TRUE(s.start_session());
  open_form();
  t().send("DL1XYZ");
  close_form_to_prompt();
  t().send(keys::ESC);  // not through with it
  ASSERT_TRUE(gone("< Pelmor QSO Logger >"));
  t().send(keys::alt('x'));
  ASSERT_TRUE(t().wait_for_text(" WARNING:  YOU HAVE QSO LOGS OPEN!!!", 5000)) << t().screen_dump();
  EXPECT_TRUE(t().wait_for_text(" You might want to save them first...."));
  EXPECT_TRUE(t().wait_for_text(" Do you REALLY want to do this? [y/N]"));
  t().send(keys::ENTER);  // anything but y: back to the session, no exit question
  ASSERT_TRUE(gone("YOU HAVE QSO LOGS OPEN"));
  s.tnc.send("still running");
  ASSERT_TRUE(t().wait_for_text("still running"));
  EXPECT_TRUE(t().running());
  t().send(keys::alt('x'));
  ASSERT_TRUE(t().wait_for_text(" WARNING:  YOU HAVE QSO LOGS OPEN!!!", 5000)) << t().screen_dump();
  t().send("y");
  ASSERT_TRUE(t().wait_for_text("Do you REALLY want to do exit now? [Y/n]")) << t().screen_dump();
  t().send(keys::ENTER);
  EXPECT_EQ(t().wait_exit(5000), 0);
}

TEST_F(QsoLogger, AltDAndAltTFillInTheDateAndTime) {
  ASSERT_TRUE(s.start_session());
  open_form();
  t().send(keys::DOWN);
  t().send(keys::DOWN);  // DATE: form row 4, column 16
  t().send(keys::alt('d'));
  ASSERT_TRUE(t().wait_until([&] { return text_at(t(), 5, 17, 11).find("\u2592") == std::string::npos; }))
      << t().screen_dump();
  std::time_t now = std::time(nullptr);
  char want[16];
  std::strftime(want, sizeof want, "%d %b %Y", std::localtime(&now));
  EXPECT_EQ(text_at(t(), 5, 17, 11), want);
  t().send(keys::DOWN);  // TIME ON: column 39
  t().send(keys::alt('t'));
  ASSERT_TRUE(t().wait_until([&] { return text_at(t(), 5, 40, 8).find("\u2592") == std::string::npos; }))
      << t().screen_dump();
  std::string time = text_at(t(), 5, 40, 8);
  EXPECT_TRUE(time.size() == 8 && time[2] == ':' && time[5] == ':') << time;
  EXPECT_EQ(t().cursor().col, 40);  // on the first character
  t().send(keys::ESC);
  ASSERT_TRUE(t().wait_for_text("Please enter the filename now"));
  save_as("t.log");
  std::string log = s.dir.read("t.log");
  EXPECT_NE(log.find(std::string("\r\nDate: ") + want + "\r\nTime_on: " + time + "\r\n"), std::string::npos) << log;
  EXPECT_EQ(s.exit_program(), 0);
}

TEST_F(QsoLogger, LoggerRunsTheExternalProgramInsteadOfTheForm) {
  ASSERT_TRUE(s.start_session({.config = "LOGGER touch ran.txt\n"}));
  t().send(keys::alt('g'));
  ASSERT_TRUE(t().wait_until([&] { return s.dir.exists("ran.txt"); }, 5000)) << t().screen_dump();
  ASSERT_TRUE(t().wait_for_row(20, "Pelmor Version 1.0", 5000)) << t().screen_dump();
  EXPECT_FALSE(t().wait_for_text("< Pelmor QSO Logger >", 300));
  EXPECT_EQ(s.exit_program(), 0);
}

TEST_F(QsoLogger, AskLoggerNOpensTheFormAnyOtherKeyRunsTheProgram) {
  ASSERT_TRUE(s.start_session({.config = "LOGGER touch ran.txt\nASKLOGGER YES\n"}));
  t().send(keys::alt('g'));
  ASSERT_TRUE(t().wait_for_text(" Do you want to use the external log")) << t().screen_dump();
  EXPECT_TRUE(t().wait_for_text(" program you have identified?  [Y/n]"));
  t().send("n");
  ASSERT_TRUE(t().wait_for_text("< Pelmor QSO Logger >")) << t().screen_dump();
  t().send(keys::ESC);  // nothing changed: no save offered
  ASSERT_TRUE(gone("< Pelmor QSO Logger >"));
  EXPECT_FALSE(s.dir.exists("ran.txt"));
  t().send(keys::alt('g'));
  ASSERT_TRUE(t().wait_for_text(" program you have identified?  [Y/n]")) << t().screen_dump();
  t().send(keys::ENTER);
  ASSERT_TRUE(t().wait_until([&] { return s.dir.exists("ran.txt"); }, 5000)) << t().screen_dump();
  ASSERT_TRUE(t().wait_for_row(20, "Pelmor Version 1.0", 5000));
  EXPECT_EQ(s.exit_program(), 0);
}

// pelmor --adif: the records of a log as ADIF on standard output, before any terminal work.
TEST(AdifExport, SeveralRecordsFieldByFieldAndAForeignFileRefused) {
  ScratchDir dir;
  dir.write("qsos.log", std::string(HEADER) +
                            "Callsign: XX0XX\r\nFrequency: 14.230\r\nDate: 05 Mar 1993\r\nTime_on: 20:14:07\r\n"
                            "Mode: SSB\r\nRPT RCVD: 59\r\nRPT SENT: 57\r\nName: Joe\r\n\r\n\r\n"
                            "Callsign: XX0XY\r\nFrequency: 145.500\r\nDate: the day after\r\nTime_off: 21:00\r\n"
                            "Mode: packet\r\nPower: 5\r\nQTH: Springfield\r\nQSL Info: direct\r\nComments: portable\r\n\r\n\r\n");
  dir.write("other.txt", "not a log\n");
  // Standard output into a file, byte for byte.
  Process adif({"/bin/sh", "-c", "exec \"$0\" --adif \"$1\" > out.adif", PELMOR_BINARY, dir.file("qsos.log")},
               {.cwd = dir.path()});
  EXPECT_EQ(adif.wait_exit(), 0);
  const std::string out = dir.read("out.adif");
  EXPECT_TRUE(out.starts_with("Pelmor QSO log, exported as ADIF\n<ADIF_VER:5>3.1.4\n<PROGRAMID:6>Pelmor\n"
                              "<PROGRAMVERSION:3>1.0\n<CREATED_TIMESTAMP:15>"))
      << out;
  size_t eoh = out.find("<EOH>\n");
  ASSERT_NE(eoh, std::string::npos) << out;
  EXPECT_EQ(out.substr(eoh),
            "<EOH>\n\n"
            "<CALL:5>XX0XX\n<FREQ:6>14.230\n<BAND:3>20m\n<QSO_DATE:8>19930305\n<TIME_ON:6>201407\n<MODE:3>SSB\n"
            "<RST_RCVD:2>59\n<RST_SENT:2>57\n<NAME:3>Joe\n<EOR>\n\n"
            "<CALL:5>XX0XY\n<FREQ:7>145.500\n<BAND:2>2m\n<TIME_OFF:4>2100\n<MODE:3>PKT\n<TX_PWR:1>5\n<QTH:11>Springfield\n"
            "<QSL_VIA:6>direct\n<COMMENT:29>portable; Date: the day after\n<EOR>\n\n");

  Process foreign({PELMOR_BINARY, "--adif", dir.file("other.txt")});
  EXPECT_EQ(foreign.read_line(500), "");
  EXPECT_EQ(foreign.wait_exit(), 1);
  Process missing({PELMOR_BINARY, "--adif", dir.file("none.log")});
  EXPECT_EQ(missing.wait_exit(), 1);
  Process stdin_name({PELMOR_BINARY, "--adif", "-"});
  EXPECT_EQ(stdin_name.wait_exit(), 1);
}
}  // namespace
