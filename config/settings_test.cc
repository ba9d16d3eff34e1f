#include "config/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "config/colors.h"
#include "platform/console.h"
#include "platform/fake_clock.h"
#include "platform/fake_keyboard.h"
#include "platform/platform.h"

namespace {
using namespace std::string_literals;

class RecordingConsole : public Console {
 public:
  void print(std::string_view bytes) override { text.append(bytes); }
  void clear() override {}
  void goto_xy(int, int) override {}
  void flush() override {}
  std::string text;
};

// Every member, so that a comparison also shows members touched by mistake.
std::string describe(const Settings& s) {
  auto text = [](const char* buffer, size_t size) {
    size_t n = strnlen(buffer, size);
    return n == size ? "<unterminated>"s : "\"" + std::string(buffer, n) + "\"";
  };
  std::ostringstream out;
  out << "COMMPORT=" << s.COMMPORT << " PORTSPEED=" << s.PORTSPEED << " MORSESPEED=" << s.MORSESPEED
      << " MORSETONE=" << s.MORSETONE << " CAPBUFF=" << s.CAPBUFF << " MARGINBELL=" << +s.MARGINBELL
      << " NORMALECHO=" << +s.NORMALECHO << " ASKLOGGER=" << +s.ASKLOGGER << "\n"
      << "INITFILE=" << text(s.INITFILE, sizeof s.INITFILE)
      << " EXITFILE=" << text(s.EXITFILE, sizeof s.EXITFILE)
      << " LOGFILE=" << text(s.LOGFILE, sizeof s.LOGFILE) << " MYCALL=" << text(s.MYCALL, sizeof s.MYCALL)
      << "\n"
      << "LOGGER=" << text(s.LOGGER, sizeof s.LOGGER) << "\n";
  for (int i = 0; i < 4; ++i)
    out << "COM" << i + 1 << "DEVICE=" << text(s.COMDEVICE[i], sizeof s.COMDEVICE[i]) << " ";
  out << "\nSOUND=" << static_cast<int>(s.SOUND) << " SOUNDFILE=" << text(s.SOUNDFILE, sizeof s.SOUNDFILE)
      << "\n";
  for (const ColorSlot& slot : COLOR_SLOTS) out << slot.name << "=" << +(s.*slot.member) << " ";
  return out.str();
}

std::string read_all(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test runs in a fresh directory of its own, with the console recorded and one
// key ready for the pause.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = std::filesystem::current_path();
    char pattern[] = "/tmp/pelmor_config_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
    platform.console = &console;
    platform.keyboard = &keyboard;
    platform.clock = &clock;
    settings = Settings{};
    keyboard.type('k');
  }
  void TearDown() override {
    std::filesystem::current_path(old_dir_);
    std::filesystem::remove_all(dir_);
    platform = Platform{};
    settings = Settings{};
  }
  void write_config(const std::string& bytes) {
    std::ofstream out("pelmor.cfg", std::ios::binary);
    out << bytes;
  }
  bool paused() const { return keyboard.pending() == 0; }

  RecordingConsole console;
  FakeKeyboard keyboard;
  FakeClock clock;

 private:
  std::filesystem::path old_dir_, dir_;
};

constexpr const char* PAUSE = "press any key to continue......";

struct Case {
  const char* name;
  std::string file;
  std::function<void(Settings&)> change;  // applied to the defaults to get the expectation
  std::string output;                     // everything printed, the pause text included
};

const std::string LONG_X(2000, 'x');

const Case CASES[] = {
    {"empty file", "", [](Settings&) {}, ""},
    {"comments and blank lines", "# one\n\n#\n   \n  # indented comment\n", [](Settings&) {}, ""},
    {"tab-only line is content", "   \n\t\n", [](Settings&) {}, "Error reading line number: 2\n"s + PAUSE},
    {"line numbers count blanks and comments", "# c\n\n   \nBOGUS 1\n", [](Settings&) {},
     "Error reading line number: 4\n"s + PAUSE},
    {"a keyword shorter than the key matches nothing", "PORT 2\nCOMM 3\n", [](Settings&) {},
     "Error reading line number: 1\nError reading line number: 2\n"s + PAUSE},

    {"valid port", "COMMPORT 3\n", [](Settings& s) { s.COMMPORT = 3; }, ""},
    {"port 3 then 0 keeps COM1 silently", "COMMPORT 3\nCOMMPORT 0\n", [](Settings&) {}, ""},
    {"port 2 then 7 warns", "COMMPORT 2\nCOMMPORT 7\n", [](Settings&) {},
     "WARNING:  This program only works with COM1 through COM4.\n          Using default, COM1\n"s + PAUSE},
    {"last valid port counts, colon and case ignored", "COMMPORT 2\ncommport: 4\n",
     [](Settings& s) { s.COMMPORT = 4; }, ""},
    {"port without a number", "COMMPORT two\n", [](Settings&) {}, ""},
    {"huge port does not wrap to a valid one", "COMMPORT 65537\n", [](Settings&) {},
     "WARNING:  This program only works with COM1 through COM4.\n          Using default, COM1\n"s + PAUSE},

    {"speed 115200 taken", "PORTSPEED: 115200\n", [](Settings& s) { s.PORTSPEED = 115200; }, ""},
    {"speed 115201 refused", "PORTSPEED 115201\n", [](Settings&) {},
     "NOTE:  Pelmor only supports port speeds up to 115.2k\n"s + PAUSE},
    {"huge speed refused", "PORTSPEED 99999999999999999999999\n", [](Settings&) {},
     "NOTE:  Pelmor only supports port speeds up to 115.2k\n"s + PAUSE},
    {"speed 0 after a speed keeps 9600", "PORTSPEED 4800\nPORTSPEED 0\n", [](Settings&) {}, ""},
    {"negative speed passed on", "PORTSPEED -300\n", [](Settings& s) { s.PORTSPEED = -300; }, ""},
    {"huge negative speed saturates", "PORTSPEED -99999999999\n",
     [](Settings& s) { s.PORTSPEED = INT32_MIN; }, ""},
    {"port warning before speed note", "PORTSPEED 200000\nCOMMPORT 9\n", [](Settings&) {},
     "WARNING:  This program only works with COM1 through COM4.\n          Using default, COM1\n"
     "NOTE:  Pelmor only supports port speeds up to 115.2k\n"s +
         PAUSE},

    {"numbers at their own width", "MORSESPEED 25\nMORSETONE 800\nCAPBUFF 500\nMARGINBELL 70\nNORMALECHO 1\n",
     [](Settings& s) {
       s.MORSESPEED = 25;
       s.MORSETONE = 800;
       s.CAPBUFF = 500;
       s.MARGINBELL = 70;
       s.NORMALECHO = 1;
     },
     ""},
    {"number must follow a blank", "MORSESPEED=5\nMORSETONE =700\n", [](Settings&) {}, ""},
    {"equals sign then a blank: the number is read", "MORSESPEED= 5\n", [](Settings& s) { s.MORSESPEED = 5; },
     ""},
    {"signs, trailing text, tabs", "morsespeed\t+12wpm\nCAPBUFF -0\nMORSETONE - 5\n",
     [](Settings& s) {
       s.MORSESPEED = 12;
       s.CAPBUFF = 0;
     },
     ""},
    {"8-bit members take the low byte", "MARGINBELL 300\nNORMALECHO 256\n",
     [](Settings& s) { s.MARGINBELL = 44; }, ""},
    {"huge numbers saturate at 16 bits", "CAPBUFF 99999\nMORSESPEED -99999\nMARGINBELL 99999\n",
     [](Settings& s) {
       s.CAPBUFF = 32767;
       s.MORSESPEED = -32768;
       s.MARGINBELL = 255;
     },
     ""},

    {"text keys take the second word",
     "INITFILE start.cmd extra\nEXITFILE\tbye.cmd\nLOGFILE: qso.log\nMYCALL PA3ABC\n",
     [](Settings& s) {
       strcpy(s.INITFILE, "start.cmd");
       strcpy(s.EXITFILE, "bye.cmd");
       strcpy(s.LOGFILE, "qso.log");
       strcpy(s.MYCALL, "PA3ABC");
     },
     ""},
    {"text key without a value empties the member", "INITFILE a\nINITFILE\nMYCALL   \n",
     [](Settings& s) { s.MYCALL[0] = '\0'; }, ""},
    {"long values cut to the member",
     "MYCALL " + std::string(100, 'C') + "\nINITFILE " + std::string(200, 'f') + "\n",
     [](Settings& s) {
       strcpy(s.MYCALL, std::string(9, 'C').c_str());
       strcpy(s.INITFILE, std::string(79, 'f').c_str());
     },
     ""},
    {"AUTOLOGFILE accepted silently", "AUTOLOGFILE session.log\n", [](Settings&) {}, ""},

    {"LOGGER keeps the blank before a comment", "LOGGER  logprog -q #run it\n",
     [](Settings& s) { strcpy(s.LOGGER, "logprog -q "); }, ""},
    {"LOGGER keeps inner blanks", "LOGGER \t logprog\t-a  -b\n",
     [](Settings& s) { strcpy(s.LOGGER, "logprog\t-a  -b"); }, ""},
    {"indented LOGGER stores its keyword", "  LOGGER logprog\n",
     [](Settings& s) { strcpy(s.LOGGER, "LOGGER logprog"); }, ""},
    {"LOGGER without a value", "LOGGER\n", [](Settings&) {}, ""},
    {"ASKLOGGER yes in any case", "ASKLOGGER yes\n", [](Settings& s) { s.ASKLOGGER = 1; }, ""},
    {"ASKLOGGER looks at three letters", "ASKLOGGER YESSIR\n", [](Settings& s) { s.ASKLOGGER = 1; }, ""},
    {"ASKLOGGER other answer clears", "ASKLOGGER YES\nASKLOGGER NO\n", [](Settings&) {}, ""},
    {"indented ASKLOGGER leaves the flag off", " ASKLOGGER YES\n", [](Settings&) {}, ""},

    {"COLOR in lower case", "color statfg lightcyan\n", [](Settings& s) { s.STATFG = 11; }, ""},
    {"COLOR sets only its slot", "COLOR ENTRYMSG WHITE\nCOLOR MENUFIRSTFG black\n",
     [](Settings& s) {
       s.ENTRYMSG = 15;
       s.MENUFIRSTFG = 0;
     },
     ""},
    {"COLOR without a colour", "\nCOLOR STATFG\n", [](Settings&) {},
     "Bad color name in line 2....\n"s + PAUSE},
    {"COLOR alone", "COLOR\n", [](Settings&) {}, "Bad color name in line 1....\n"s + PAUSE},
    {"COLOR with an unknown slot", "COLOR STATUSFG RED\n", [](Settings&) {},
     "Error:  line 1:  You have asked me to set\n        a color to a system parameter that I don't\n"
     "        know anything about....input ignored.\n"s +
         PAUSE},
    {"colour name is checked before the slot", "COLOR NOSLOT PURPLE\n", [](Settings&) {},
     "Bad color name in line 1....\n"s + PAUSE},
    {"slot names match in full", "COLOR STAT RED\n", [](Settings&) {},
     "Error:  line 1:  You have asked me to set\n        a color to a system parameter that I don't\n"
     "        know anything about....input ignored.\n"s +
         PAUSE},

    {"KAMVERSION alone does not pause", "KAMVERSION 7\n", [](Settings&) {},
     "Line 1:  Vandrel specific setup info ignored....\n"},
    {"every host-mode key", "HFPACLEN 1\nVHFPACLEN 2\nSTARTHOST\nENDHOST\nhostecho on\n", [](Settings&) {},
     "Line 1:  Vandrel specific setup info ignored....\nLine 2:  Vandrel specific setup info ignored....\n"
     "Line 3:  Vandrel specific setup info ignored....\nLine 4:  Vandrel specific setup info ignored....\n"
     "Line 5:  Vandrel specific setup info ignored....\n"},

    {"carriage returns dropped", "COMMPORT 2\r\nMYCALL PA3XYZ\r\n\r\n",
     [](Settings& s) {
       s.COMMPORT = 2;
       strcpy(s.MYCALL, "PA3XYZ");
     },
     ""},
    {"Ctrl-Z ends the file", "MYCALL A\n\x1AMYCALL B\nBOGUS\n", [](Settings& s) { strcpy(s.MYCALL, "A"); },
     ""},
    {"text before Ctrl-Z still counts", "MYCALL A\x1A\nBOGUS\n", [](Settings& s) { strcpy(s.MYCALL, "A"); },
     ""},
    {"last line without a line feed counts", "COMMPORT 1\nMYCALL K1ABC",
     [](Settings& s) { strcpy(s.MYCALL, "K1ABC"); }, ""},
    {"NUL ends a line's text", "MYCALL AB\0CD\n\0BOGUS\nCOMMPORT 2\n"s,
     [](Settings& s) {
       strcpy(s.MYCALL, "AB");
       s.COMMPORT = 2;
     },
     ""},
    // A long line is one line: its first piece is read, the rest skipped.
    {"long line is one line", "MYCALL " + LONG_X + "\nCOMMPORT 5\n",
     [](Settings& s) { strcpy(s.MYCALL, "xxxxxxxxx"); },
     "WARNING:  This program only works with COM1 through COM4.\n          Using default, COM1\n"s + PAUSE},
    {"long comment sets nothing from its tail", "# " + std::string(509, 'a') + "COMMPORT 2\nMYCALL K1ABC\n",
     [](Settings& s) { strcpy(s.MYCALL, "K1ABC"); }, ""},
    {"a megabyte line is one bad line", std::string(1 << 20, 'z') + "\nBOGUS\n", [](Settings&) {},
     "Error reading line number: 1\nError reading line number: 2\n"s + PAUSE},
    {"511 characters then the line feed alone", std::string(511, ' ') + "\nBOGUS\n", [](Settings&) {},
     "Error reading line number: 2\n"s + PAUSE},
    {"carriage returns do not count towards a piece", "MYCALL " + std::string(1000, '\r') + "Q\n",
     [](Settings& s) { strcpy(s.MYCALL, "Q"); }, ""},

    {"COMx devices", "COM1DEVICE /dev/ttyUSB0\ncom2device: /dev/ttyACM0 extra\nCOM4DEVICE\nCOMMPORT 2\n",
     [](Settings& s) {
       strcpy(s.COMDEVICE[0], "/dev/ttyUSB0");
       strcpy(s.COMDEVICE[1], "/dev/ttyACM0");
       s.COMDEVICE[3][0] = '\0';
       s.COMMPORT = 2;
     },
     ""},
    {"SOUND values", "SOUND bell\n", [](Settings& s) { s.SOUND = SoundOutput::BELL; }, ""},
    {"SOUND OFF", "sound Off\n", [](Settings& s) { s.SOUND = SoundOutput::OFF; }, ""},
    {"SOUND WAV with its file", "SOUND wav /tmp/tone.wav\n",
     [](Settings& s) {
       s.SOUND = SoundOutput::WAV;
       strcpy(s.SOUNDFILE, "/tmp/tone.wav");
     },
     ""},
    {"SOUND ALSA after WAV", "SOUND WAV a.wav\nSOUND ALSA\n", [](Settings&) {}, ""},
    {"SOUND WAV without a file", "SOUND BELL\nSOUND WAV\n", [](Settings& s) { s.SOUND = SoundOutput::BELL; },
     "Error:  line 2:  SOUND takes ALSA, BELL, OFF or WAV and a file name....input ignored.\n"s + PAUSE},
    {"SOUND unknown or missing", "SOUND BEEP\nSOUND\n", [](Settings&) {},
     "Error:  line 1:  SOUND takes ALSA, BELL, OFF or WAV and a file name....input ignored.\n"
     "Error:  line 2:  SOUND takes ALSA, BELL, OFF or WAV and a file name....input ignored.\n"s +
         PAUSE},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ConfigFileTest : public ConfigTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ConfigFileTest, GivesSettingsAndMessages) {
  const Case& c = GetParam();
  write_config(c.file);
  setdefaults();
  Settings expected;
  c.change(expected);
  EXPECT_EQ(describe(settings), describe(expected));
  EXPECT_EQ(console.text, c.output);
  EXPECT_EQ(paused(), c.output.ends_with(PAUSE));
}

INSTANTIATE_TEST_SUITE_P(Lines, ConfigFileTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (char ch : std::string(info.param.name))
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

TEST_F(ConfigTest, StartResetsPortSpeedCallAndTextsButNotTheRest) {
  settings.COMMPORT = 3;
  settings.PORTSPEED = 1200;
  settings.MARGINBELL = 9;
  strcpy(settings.MYCALL, "OLD");
  strcpy(settings.LOGGER, "old logger");
  strcpy(settings.INITFILE, "old.cmd");
  settings.MORSESPEED = 30;
  settings.STATFG = 4;
  write_config("");
  setdefaults();
  Settings expected;
  expected.MORSESPEED = 30;
  expected.STATFG = 4;
  EXPECT_EQ(describe(settings), describe(expected));
}

TEST_F(ConfigTest, MissingFileWritesTheSampleAndPauses) {
  setdefaults();
  EXPECT_EQ(console.text,
            "WARNING:  file pelmor.cfg not found!\nUsing default values:  COM1, 9600 bps\n"
            "Creating config file for you as an example......\n\n"s +
                PAUSE);
  EXPECT_TRUE(paused());
  EXPECT_EQ(read_all("pelmor.cfg"),
            "# Sample config file for Pelmor --- note that\r\n"
            "# only a few of the config options are shown\r\n"
            "# here....there are MANY more things you can\r\n"
            "# do from within this file!\r\n"
            "#\r\n"
            "# Please see the documentation for more info\r\n"
            "# about the format of this file.\r\n"
            "\r\n"
            "PORTSPEED: 9600\r\n"
            "COMMPORT: 1\r\n");
  EXPECT_EQ(describe(settings), describe(Settings{}));

  // The sample reads back without a word.
  console.text.clear();
  keyboard.type('k');
  setdefaults();
  EXPECT_EQ(console.text, "");
  EXPECT_FALSE(paused());
  EXPECT_EQ(describe(settings), describe(Settings{}));
}

TEST_F(ConfigTest, DirectoryInTheWayCannotBeReadNorCreated) {
  ASSERT_EQ(mkdir("pelmor.cfg", 0755), 0);
  setdefaults();
  EXPECT_EQ(console.text,
            "WARNING:  file pelmor.cfg not found!\nUsing default values:  COM1, 9600 bps\n"
            "Creating config file for you as an example......\n\n"
            "WARNING:  could not create config file!\n\n"s +
                PAUSE);
  EXPECT_TRUE(paused());
  EXPECT_TRUE(std::filesystem::is_directory("pelmor.cfg"));
}

TEST_F(ConfigTest, BinaryGarbageOnlyDrawsKnownMessages) {
  std::mt19937 random(1234);
  std::string garbage;
  for (int i = 0; i < 50000; ++i) garbage += static_cast<char>(random());
  // Some real keys among the noise, with wild values.
  for (const char* key :
       {"\nCOMMPORT ", "\nPORTSPEED ", "\nMYCALL ", "\nLOGGER ", "\nCOLOR STATFG ", "\nSOUND WAV "})
    garbage += key + garbage.substr(random() % 40000, 600);
  write_config(garbage);
  setdefaults();

  std::istringstream lines(console.text);
  std::string line;
  const char* known[] = {"Error reading line number: ",
                         "Bad color name in line ",
                         "Error:  line ",
                         "        a color to",
                         "        know anything",
                         "Line ",
                         "WARNING:  This program",
                         "          Using default",
                         "NOTE:  Pelmor",
                         PAUSE};
  while (std::getline(lines, line)) {
    bool ok = false;
    for (const char* start : known) ok = ok || line.starts_with(start);
    EXPECT_TRUE(ok) << line;
  }
  EXPECT_GE(settings.COMMPORT, 1);
  EXPECT_LE(settings.COMMPORT, 4);
  EXPECT_LE(settings.PORTSPEED, 115200);
  EXPECT_EQ(describe(settings).find("<unterminated>"), std::string::npos);
  EXPECT_TRUE(paused());
}

struct SplitCase {
  std::string text;
  int separator;
  const char* head;
  const char* tail;
  int result;
};

TEST(SplitField, Cases) {
  const SplitCase cases[] = {
      {"", SPLIT_BLANKS, "", "", 0},
      {"word", SPLIT_BLANKS, "word", "", 0},
      {"LOGGER  \t prog a  b", SPLIT_BLANKS, "LOGGER", "prog a  b", 1},
      {" lead", SPLIT_BLANKS, "", "lead", 1},
      {"a\tb c", SPLIT_BLANKS, "a", "b c", 1},
      {"trail   ", SPLIT_BLANKS, "trail", "", 1},
      {"a,,b", ',', "a", ",b", 1},
      {"a, b", ',', "a", " b", 1},
      {"a b", ',', "a b", "", 0},
      {"a\0b c"s, SPLIT_BLANKS, "a", "", 0},
  };
  for (const SplitCase& c : cases) {
    char head[16], tail[16];
    memset(head, 'J', sizeof head);
    memset(tail, 'J', sizeof tail);
    EXPECT_EQ(split_field(head, sizeof head, c.text, tail, sizeof tail, c.separator), c.result) << c.text;
    EXPECT_STREQ(head, c.head) << c.text;
    EXPECT_STREQ(tail, c.tail) << c.text;
  }
}

TEST(SplitField, CutsToTheOutputSizes) {
  char head[4], tail[6];
  EXPECT_EQ(split_field(head, sizeof head, "abcdef ghijklmn", tail, sizeof tail, SPLIT_BLANKS), 1);
  EXPECT_STREQ(head, "abc");
  EXPECT_STREQ(tail, "ghijk");
}

}  // namespace
