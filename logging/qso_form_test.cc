#include "logging/qso_form.h"

#include <unistd.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit/keys.h"
#include "logging/qso_fields.h"
#include "logging/window_log.h"
#include "screen/prompt.h"
#include "tests/support/program_test.h"

namespace {
namespace fs = std::filesystem;
using keys::ALT;

struct QsoFormTest : ProgramTest {
  fs::path old_dir, dir;
  std::deque<int> script;  // typed one key per wait, as an operator would
  std::vector<std::string> seen;  // the whole screen whenever it changed at a wait
  int64_t slept = 0;
  void SetUp() override {
    ProgramTest::SetUp();
    old_dir = fs::current_path();
    char name[] = "/tmp/pelmor-qso-form-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
    fs::current_path(dir);
    qso_form_texts = QsoEntry{};
    clock.set_time_of_day({2026, 3, 5, 14, 3, 59});
    build_layout();
    clock.on_wait = [&](int64_t) {
      std::string all;
      for (int r = 0; r < 25; ++r) all += fake_screen.row_text(r) + "\n";
      if (seen.empty() || seen.back() != all) seen.push_back(all);
      // Sounds sleep; only a wait for input takes a key.
      if (clock.slept_ms != slept) {
        slept = clock.slept_ms;
        return;
      }
      if (!script.empty()) {
        keyboard.type(script.front());
        script.pop_front();
      } else if (keyboard.pending() == 0) {
        ADD_FAILURE() << "waiting for a key the test did not type\n" << all;
        keyboard.type(keys::ESC);
      }
    };
  }
  void TearDown() override {
    ProgramTest::TearDown();
    fs::current_path(old_dir);
    fs::remove_all(dir);
  }
  void type(std::initializer_list<int> ks) { script.insert(script.end(), ks); }
  void type(const char* text) {
    while (*text) script.push_back(static_cast<unsigned char>(*text++));
  }
  std::string file(const char* name) {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool saw(std::string_view text) const {
    for (auto& s : seen)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
  const char* form(int i) { return qso_text(qso_form_texts, i); }
  const char* kept(int i) { return qso_text(window_logs.record(0).qso, i); }
  bool pending() const { return window_logs.record(0).flags & QSO_OPEN_FLAG; }
};

TEST_F(QsoFormTest, TheFormShowsItsLabelsFieldsAndHelp) {
  std::strcpy(qso_form_texts.callsign, "XX0XX");
  type({keys::ESC, keys::ESC});
  qso_form.qso_form();
  ASSERT_FALSE(seen.empty());
  const std::string& s = seen.front();
  auto row = [&](int r) { return s.substr(static_cast<size_t>(r) * 81, 80); };
  EXPECT_NE(row(0).find("< Pelmor QSO Logger >"), std::string::npos) << row(0);
  EXPECT_EQ(row(2).find("CALLSIGN"), 1u + 17 + 6);  // label centred: (78 - 44) / 2 = 17
  EXPECT_EQ(row(3).substr(1 + 17, 20), "XX0XX" + std::string(15, '\xB1'));  // field 0, form row 2
  EXPECT_EQ(row(3).substr(1 + 40, 20), std::string(20, '\xB1'));
  EXPECT_EQ(row(15).substr(1 + 9, 60), std::string(60, '\xB1'));  // COMMENTS, form row 14
  EXPECT_NE(row(23).find("Press ESC when you're done"), std::string::npos);
  EXPECT_NE(row(18).find("ALT-C clears all fields"), std::string::npos);
  // Changed: offered for saving; ESC at the name keeps it pending.
  EXPECT_TRUE(saw("Please enter the filename now"));
  EXPECT_TRUE(pending());
  EXPECT_STREQ(kept(0), "XX0XX");
  EXPECT_EQ(fake_screen.open_windows(), 5);
}

TEST_F(QsoFormTest, EnterWalksTheFieldsUpAndDownWrapAndEnterAfterTheLastEnds) {
  // A first character replaces the text; UP from CALLSIGN lands on COMMENTS.
  std::strcpy(qso_form_texts.callsign, "OLD");
  type("W1AW\r14.230\r");
  type({keys::UP, keys::UP, keys::UP});  // from DATE to FREQUENCY, CALLSIGN, COMMENTS
  type("end");
  type({keys::DOWN});  // wraps to CALLSIGN
  type({keys::END});
  type("/P");
  type({keys::UP});
  type({keys::ENTER});  // COMMENTS again: the last field, Enter ends the form
  type({keys::ESC});    // and the name prompt
  qso_form.qso_form();
  EXPECT_STREQ(form(0), "W1AW/P");
  EXPECT_STREQ(form(1), "14.230");
  EXPECT_STREQ(form(12), "end");
  EXPECT_TRUE(pending());
}

TEST_F(QsoFormTest, FillingTheLastPositionOfCommentsEndsTheForm) {
  type({keys::UP});
  type(std::string(60, 'c').c_str());
  type({keys::ESC});  // the name prompt
  qso_form.qso_form();
  EXPECT_EQ(std::string(form(12)), std::string(60, 'c'));
  EXPECT_TRUE(script.empty());
}

TEST_F(QsoFormTest, AltDAndAltTFillDateAndTimeAltWOnlyBeeps) {
  type({keys::DOWN, keys::DOWN, ALT('D'), keys::DOWN, ALT('T'), keys::DOWN, ALT('D'), keys::DOWN,
        ALT('W'), keys::ESC, keys::ESC});
  qso_form.qso_form();
  EXPECT_STREQ(form(2), "05 Mar 2026");
  EXPECT_TRUE(std::string(form(3)).starts_with("14:0") && strlen(form(3)) == 8 && form(3)[5] == ':') << form(3);
  EXPECT_STREQ(form(4), "");  // a date does not fit the ten places of TIME OFF
  EXPECT_STREQ(form(5), "");
  int beeps = 0;
  for (auto& seg : speaker.segments) beeps += seg.hz == 500 && seg.ms == 200;
  EXPECT_EQ(beeps, 2);
}

TEST_F(QsoFormTest, AltTPutsTheCursorOnTheFirstCharacter) {
  type({ALT('T'), 'X', keys::ESC, keys::ESC});
  qso_form.qso_form();
  // Typed over in place: HOME, not a first key that would clear the field.
  EXPECT_TRUE(std::string(form(0)).starts_with("X4:0") && strlen(form(0)) == 8) << form(0);
}

TEST_F(QsoFormTest, SavingClearsTheEntryAndAnUntouchedFormOffersItAgain) {
  type("XX0XX");
  type({keys::ESC});
  type("q.log\r");
  qso_form.qso_form();
  EXPECT_FALSE(pending());
  EXPECT_STREQ(kept(0), "");
  EXPECT_STREQ(form(0), "XX0XX");  // the form keeps its texts
  seen.clear();
  type({keys::ESC});
  type("q.log\r");
  qso_form.qso_form();
  EXPECT_TRUE(saw("Please enter the filename now"));
  EXPECT_EQ(file("q.log"), "*** Pelmor QSO LOG ***\r\nCallsign: XX0XX\r\n\r\n\r\nCallsign: XX0XX\r\n\r\n\r\n");
  // Unchanged since the last close and still pending: no offer.
  type({keys::ESC, keys::ESC});
  qso_form.qso_form();  // ESC at the prompt: pending
  EXPECT_TRUE(pending());
  seen.clear();
  type({keys::ESC, keys::ESC});
  qso_form.qso_form();
  EXPECT_TRUE(pending());
  EXPECT_TRUE(saw("Please enter the filename now"));  // still flagged, so offered
}

TEST_F(QsoFormTest, EmptyingEveryFieldDropsAPendingContactWithoutAsking) {
  type("XX0XX");
  type({keys::ESC, keys::ESC});
  qso_form.qso_form();
  ASSERT_TRUE(pending());
  seen.clear();
  type({ALT('C'), keys::ESC});
  qso_form.qso_form();
  EXPECT_FALSE(pending());
  EXPECT_FALSE(saw("Please enter the filename now"));
  EXPECT_STREQ(kept(0), "");
  EXPECT_STREQ(form(0), "");
}

TEST_F(QsoFormTest, ARefusedFileDropsTheContactAFailedOneKeepsIt) {
  std::ofstream(dir / "other.txt") << "x\n";
  type("A");
  type({keys::ESC});
  type("other.txt\rn");
  qso_form.qso_form();
  EXPECT_FALSE(pending());
  type("B");
  type({keys::ESC});
  type("/dev/full\ry ");
  qso_form.qso_form();
  EXPECT_TRUE(pending());
  EXPECT_STREQ(kept(0), "B");
}

TEST_F(QsoFormTest, TheHookIsTheFormsOnly) {
  type({keys::ESC});
  qso_form.qso_form();
  std::string text;
  EXPECT_EQ(qso_form.qso_form_keys(keys::ESC, text, 0), keys::PGDN);
  // Another field after the form sees ESC as it is.
  type({'a', keys::ESC});
  std::string name;
  EXPECT_EQ(prompts.edit_file_name(windows.output_window(0), name), keys::ESC);
}

TEST_F(QsoFormTest, TheExitWarningBeepsThreeTimesAndGoesOnOnlyForY) {
  EXPECT_FALSE(qso_form.qso_logs_open());
  window_logs.record(0).flags |= QSO_OPEN_FLAG;
  EXPECT_TRUE(qso_form.qso_logs_open());
  type({'n'});
  EXPECT_EQ(qso_form.qso_logs_open_warning(), 0);
  EXPECT_TRUE(saw(" WARNING:  YOU HAVE QSO LOGS OPEN!!!"));
  EXPECT_TRUE(saw(" Do you REALLY want to do this? [y/N]"));
  int beeps = 0;
  for (auto& seg : speaker.segments) beeps += seg.hz == 500 && seg.ms == 200;
  EXPECT_EQ(beeps, 3);
  type({'Y'});
  EXPECT_EQ(qso_form.qso_logs_open_warning(), 1);
  type({keys::ENTER});
  EXPECT_EQ(qso_form.qso_logs_open_warning(), 0);
}

TEST_F(QsoFormTest, AskingForTheExternalLoggerOnlyNoDeclines) {
  for (int key : {int('n'), int('N')}) {
    type({key});
    EXPECT_EQ(qso_form.ask_external_logger(), 1);
  }
  for (int key : {int('y'), keys::ENTER, keys::ESC}) {
    type({key});
    EXPECT_EQ(qso_form.ask_external_logger(), 0);
  }
  EXPECT_TRUE(saw(" program you have identified?  [Y/n]"));
  // Declined: the form comes instead.
  settings.LOGGER = "true";
  settings.ASKLOGGER = 1;
  seen.clear();
  type({'n', keys::ESC});
  qso_logger.run({});
  EXPECT_TRUE(saw("< Pelmor QSO Logger >"));
}
}  // namespace
