#include "config/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "config/colors.h"
#include "kit/console.h"
#include "kit/platform.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_keyboard.h"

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
  auto quoted = [](const std::string& value) { return "\"" + value + "\""; };
  std::ostringstream out;
  out << "COMMPORT=" << s.COMMPORT << " PORTSPEED=" << s.PORTSPEED << " MORSESPEED=" << s.MORSESPEED
      << " MORSETONE=" << s.MORSETONE << " CAPBUFF=" << s.CAPBUFF << " MARGINBELL=" << +s.MARGINBELL
      << " NORMALECHO=" << +s.NORMALECHO << " ASKLOGGER=" << +s.ASKLOGGER << "\n"
      << "INITFILE=" << quoted(s.INITFILE) << " EXITFILE=" << quoted(s.EXITFILE)
      << " LOGFILE=" << quoted(s.LOGFILE) << " YAPPDIR=" << quoted(s.YAPPDIR) << " MYCALL=" << text(s.MYCALL, sizeof s.MYCALL) << "\n"
      << "LOGGER=" << quoted(s.LOGGER) << "\n";
  for (int i = 0; i < 4; ++i)
    out << "COM" << i + 1 << "DEVICE=" << quoted(s.COMDEVICE[i]) << " ";
  out << "\nFLOW=" << static_cast<int>(s.FLOW) << " TNC=" << static_cast<int>(s.TNC) << " KISSPORT=" << s.KISSPORT << " CAPTURE=" << quoted(s.CAPTURE) << " SOUND=" << static_cast<int>(s.SOUND) << " SOUNDFILE=" << quoted(s.SOUNDFILE)
      << "\n";
  out << "SCREEN=" << static_cast<int>(s.SCREEN) << " CAPWIDTH=" << s.CAPWIDTH << " CHARSET=" << static_cast<int>(s.CHARSET)
      << "\n";
  for (const ColorSlot& slot : COLOR_SLOTS) out << slot.name << "=" << +(s.*slot.member) << " ";
  return out.str();
}

std::string read_all(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

constexpr const char* PAUSE = "press any key to continue......\n";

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
  }
  void write_config(const std::string& bytes) {
    std::ofstream out("pelmor.cfg", std::ios::binary);
    out << bytes;
  }
  bool paused() const { return keyboard.pending() == 0; }
  // setdefaults, its notes shown as the start-up shows them: the text, then
  // the pause text and a key taken after a problem.
  void show_setdefaults(const ConfigFile& file = ConfigFile{}, std::string_view device = {}, long speed = 0) {
    const SettingsNotes notes = settings_reader.setdefaults(file, device, speed);
    console.text += notes.text;
    if (!notes.wait_for_key) return;
    console.text += PAUSE;
    keyboard.take_key();
  }

  RecordingConsole console;
  FakeKeyboard keyboard;
  FakeClock clock;
  Platform platform;
  Settings settings;
  SettingsReader settings_reader{settings};

 private:
  std::filesystem::path old_dir_, dir_;
};

constexpr const char* COLOURS =
    "BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHTGRAY, DARKGRAY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, "
    "LIGHTRED, LIGHTMAGENTA, YELLOW or WHITE";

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
    {"tab-only line is content", "   \n\t\n", [](Settings&) {}, "Error reading line number: 2\n \n"s + PAUSE},
    {"line numbers count blanks and comments", "# c\n\n   \nBOGUS 1\n", [](Settings&) {},
     "Error reading line number: 4\nBOGUS 1\n"s + PAUSE},
    {"a keyword shorter than the key matches nothing", "PORT 2\nCOMM 3\n", [](Settings&) {},
     "Error reading line number: 1\nPORT 2\nError reading line number: 2\nCOMM 3\n"s + PAUSE},
    {"the line not understood shown cut to the screen, comment gone, controls visible",
     "  " + std::string(100, 'Z') + "\nBAD\tx\x1b[2J \x01 #comment\n", [](Settings&) {},
     "Error reading line number: 1\n  " + std::string(78, 'Z') + "\nError reading line number: 2\nBAD x?[2J ? \n"s +
         PAUSE},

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
    {"numbers at the ends of their members pass silently",
     "MARGINBELL 255\nNORMALECHO 0\nCAPBUFF 32767\nMORSETONE -32768\n",
     [](Settings& s) {
       s.MARGINBELL = 255;
       s.CAPBUFF = 32767;
       s.MORSETONE = -32768;
     },
     ""},
    {"NORMALECHO takes the low byte, and says so", "NORMALECHO 256\n", [](Settings&) {},
     "NOTE:  line 1:  NORMALECHO takes 0 to 255....256 is taken as 0.\n"s + PAUSE},
    {"MARGINBELL is held to its range, and says so", "MARGINBELL 300\nMARGINBELL: -1\n",
     [](Settings& s) { s.MARGINBELL = 0; },
     "NOTE:  line 1:  MARGINBELL takes 0 to 255....300 is taken as 255.\n"
     "NOTE:  line 2:  MARGINBELL takes 0 to 255....-1 is taken as 0.\n"s +
         PAUSE},
    {"MARGINBELL 300 rings at 255, not at 44", "MARGINBELL 300\n", [](Settings& s) { s.MARGINBELL = 255; },
     "NOTE:  line 1:  MARGINBELL takes 0 to 255....300 is taken as 255.\n"s + PAUSE},
    {"huge numbers saturate at 16 bits, and say so",
     "CAPBUFF 1000000\nMORSESPEED -99999\nMARGINBELL 99999\nMORSETONE +99999999999999999999999999 Hz\n",
     [](Settings& s) {
       s.CAPBUFF = 32767;
       s.MORSESPEED = -32768;
       s.MARGINBELL = 255;
       s.MORSETONE = 32767;
     },
     "NOTE:  line 1:  CAPBUFF takes 0 to 32767....1000000 is taken as 32767.\n"
     "NOTE:  line 2:  MORSESPEED takes -32768 to 32767....-99999 is taken as -32768.\n"
     "NOTE:  line 3:  MARGINBELL takes 0 to 255....99999 is taken as 255.\n"
     "NOTE:  line 4:  MORSETONE takes -32768 to 32767....+99999999999999999999999 is taken as 32767.\n"s +
         PAUSE},

    {"a count below 0 is reported and taken as none", "CAPBUFF -5\nCAPBUFF 7\nCAPBUFF -99999\n",
     [](Settings& s) { s.CAPBUFF = 0; },
     "NOTE:  line 1:  CAPBUFF takes 0 to 32767....-5 is taken as 0.\n"
     "NOTE:  line 3:  CAPBUFF takes 0 to 32767....-99999 is taken as 0.\n"s +
         PAUSE},

    {"text keys take the second word",
     "INITFILE start.cmd extra\nEXITFILE\tbye.cmd\nLOGFILE: qso.log\nMYCALL PA3ABC\nYAPPDIR /srv/in box\n",
     [](Settings& s) {
       s.INITFILE = "start.cmd";
       s.EXITFILE = "bye.cmd";
       s.LOGFILE = "qso.log";
       s.YAPPDIR = "/srv/in";
       strcpy(s.MYCALL, "PA3ABC");
     },
     ""},
    {"text key without a value empties the member", "INITFILE a\nINITFILE\nMYCALL   \n",
     [](Settings& s) { s.MYCALL[0] = '\0'; }, ""},
    {"long call cut to the member, and said", "MYCALL " + std::string(100, 'C') + "\nMYCALL: 123456789\n",
     [](Settings& s) { strcpy(s.MYCALL, "123456789"); },
     "NOTE:  line 1:  MYCALL takes at most 9 characters....cut to CCCCCCCCC.\n"s + PAUSE},
    {"long paths whole",
     "INITFILE " + std::string(200, 'f') + "\nCOM1DEVICE /dev/serial/by-id/" +
         std::string(300, 'd') + "\nSOUND WAV " + std::string(400, 'w') + "\n",
     [](Settings& s) {
       s.INITFILE = std::string(200, 'f');
       s.COMDEVICE[0] = "/dev/serial/by-id/" + std::string(300, 'd');
       s.SOUND = SoundOutput::WAV;
       s.SOUNDFILE = std::string(400, 'w');
     },
     ""},
    {"AUTOLOGFILE accepted silently", "AUTOLOGFILE session.log\n", [](Settings&) {}, ""},

    {"LOGGER keeps the blank before a comment", "LOGGER  logprog -q #run it\n",
     [](Settings& s) { s.LOGGER = "logprog -q "; }, ""},
    {"LOGGER keeps inner blanks", "LOGGER \t logprog\t-a  -b\n",
     [](Settings& s) { s.LOGGER = "logprog\t-a  -b"; }, ""},
    {"indented LOGGER stores its keyword", "  LOGGER logprog\n",
     [](Settings& s) { s.LOGGER = "LOGGER logprog"; }, ""},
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
     "Bad color name in line 2....\nNo colour is named; the colours are "s + COLOURS + ".\n" + PAUSE},
    {"COLOR alone", "COLOR\n", [](Settings&) {},
     "Bad color name in line 1....\nNo colour is named; the colours are "s + COLOURS + ".\n" + PAUSE},
    {"COLOR with an unknown slot", "COLOR STATUSFG RED\n", [](Settings&) {},
     "Error:  line 1:  You have asked me to set\n        a color to a system parameter that I don't\n"
     "        know anything about....input ignored.\n"s +
         PAUSE},
    {"colour name is checked before the slot", "COLOR NOSLOT PURPLE\n", [](Settings&) {},
     "Bad color name in line 1....\nPURPLE is not a colour; the colours are "s + COLOURS + ".\n" + PAUSE},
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
     "NOTE:  line 1:  MYCALL takes at most 9 characters....cut to xxxxxxxxx.\n"
     "WARNING:  This program only works with COM1 through COM4.\n          Using default, COM1\n"s + PAUSE},
    {"long comment sets nothing from its tail", "# " + std::string(509, 'a') + "COMMPORT 2\nMYCALL K1ABC\n",
     [](Settings& s) { strcpy(s.MYCALL, "K1ABC"); }, ""},
    {"a megabyte line is one bad line", std::string(1 << 20, 'z') + "\nBOGUS\n", [](Settings&) {},
     "Error reading line number: 1\n" + std::string(80, 'z') + "\nError reading line number: 2\nBOGUS\n"s + PAUSE},
    {"511 characters then the line feed alone", std::string(511, ' ') + "\nBOGUS\n", [](Settings&) {},
     "Error reading line number: 2\nBOGUS\n"s + PAUSE},
    {"carriage returns do not count towards a piece", "MYCALL " + std::string(1000, '\r') + "Q\n",
     [](Settings& s) { strcpy(s.MYCALL, "Q"); }, ""},

    {"COMx devices", "COM1DEVICE /dev/ttyUSB0\ncom2device: /dev/ttyACM0 extra\nCOM4DEVICE\nCOMMPORT 2\n",
     [](Settings& s) {
       s.COMDEVICE[0] = "/dev/ttyUSB0";
       s.COMDEVICE[1] = "/dev/ttyACM0";
       s.COMDEVICE[3].clear();
       s.COMMPORT = 2;
     },
     ""},
    {"SCREEN, CHARSET and CAPWIDTH", "screen design\nCHARSET utf8\nCAPWIDTH 400\n",
     [](Settings& s) {
       s.SCREEN = ScreenMode::DESIGN;
       s.CHARSET = Charset::UTF8;
       s.CAPWIDTH = 400;
     },
     ""},
    {"CHARSET LATIN1 then SCREEN FILL", "SCREEN DESIGN\nSCREEN FILL\nCHARSET Latin1\n",
     [](Settings& s) { s.CHARSET = Charset::LATIN1; }, ""},
    {"SCREEN, CHARSET bad values and CAPWIDTH out of range", "SCREEN BIG\nCHARSET EBCDIC\nCAPWIDTH 10\nCAPWIDTH 5000\n",
     [](Settings& s) { s.CAPWIDTH = 1024; },
     "Error:  line 1:  SCREEN takes FILL or DESIGN....input ignored.\n"
     "Error:  line 2:  CHARSET takes CP437, UTF8 or LATIN1....input ignored.\n"
     "NOTE:  line 3:  CAPWIDTH takes 80 to 1024....10 is taken as 80.\n"
     "NOTE:  line 4:  CAPWIDTH takes 80 to 1024....5000 is taken as 1024.\n"s +
         PAUSE},
    {"FLOW values in any case", "FLOW none\n", [](Settings& s) { s.FLOW = FlowControl::NONE; }, ""},
    {"FLOW XONXOFF then back to RTSCTS", "FLOW: XonXoff\nFLOW RTSCTS\n", [](Settings&) {}, ""},
    {"FLOW unknown or missing", "FLOW XONXOFF\nFLOW CTS\nFLOW\n", [](Settings& s) { s.FLOW = FlowControl::XONXOFF; },
     "Error:  line 2:  FLOW takes RTSCTS, NONE or XONXOFF....input ignored.\n"
     "Error:  line 3:  FLOW takes RTSCTS, NONE or XONXOFF....input ignored.\n"s +
         PAUSE},
    {"TNC KISS and a KISS port", "tnc: kiss\nKISSPORT 15\n",
     [](Settings& s) {
       s.TNC = TncMode::KISS;
       s.KISSPORT = 15;
     },
     ""},
    {"TNC KISS then back to COMMAND", "TNC KISS\nTNC Command\n", [](Settings&) {}, ""},
    {"CAPTURE a path", "capture: /var/tmp/frames-of-today.pcap\n",
     [](Settings& s) { s.CAPTURE = "/var/tmp/frames-of-today.pcap"; }, ""},
    {"TNC and KISSPORT bad values keep what was", "KISSPORT 3\nTNC HOST\nKISSPORT 16\nKISSPORT -1\nKISSPORT\nTNC\n",
     [](Settings& s) { s.KISSPORT = 3; },
     "Error:  line 2:  TNC takes COMMAND or KISS....input ignored.\n"
     "Error:  line 3:  KISSPORT takes 0 to 15....input ignored.\n"
     "Error:  line 4:  KISSPORT takes 0 to 15....input ignored.\n"
     "Error:  line 5:  KISSPORT takes 0 to 15....input ignored.\n"
     "Error:  line 6:  TNC takes COMMAND or KISS....input ignored.\n"s +
         PAUSE},
    {"SOUND values", "SOUND bell\n", [](Settings& s) { s.SOUND = SoundOutput::BELL; }, ""},
    {"SOUND OFF", "sound Off\n", [](Settings& s) { s.SOUND = SoundOutput::OFF; }, ""},
    {"SOUND WAV with its file", "SOUND wav /tmp/tone.wav\n",
     [](Settings& s) {
       s.SOUND = SoundOutput::WAV;
       s.SOUNDFILE = "/tmp/tone.wav";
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
  show_setdefaults();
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
  settings.LOGGER = "old logger";
  settings.INITFILE = "old.cmd";
  settings.MORSESPEED = 30;
  settings.STATFG = 4;
  write_config("");
  show_setdefaults();
  Settings expected;
  expected.MORSESPEED = 30;
  expected.STATFG = 4;
  EXPECT_EQ(describe(settings), describe(expected));
}

TEST_F(ConfigTest, MissingFileWritesTheSampleAndPauses) {
  show_setdefaults();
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
  show_setdefaults();
  EXPECT_EQ(console.text, "");
  EXPECT_FALSE(paused());
  EXPECT_EQ(describe(settings), describe(Settings{}));
}

TEST_F(ConfigTest, ADirectoryIsSaidToBeOneAndNoSampleIsTried) {
  ASSERT_EQ(mkdir("pelmor.cfg", 0755), 0);
  ASSERT_EQ(mkdir("given", 0755), 0);
  const std::string reason = std::strerror(EISDIR);
  for (ConfigFile file : {ConfigFile{}, ConfigFile{"given", false}}) {
    console.text.clear();
    if (paused()) keyboard.type('k');
    show_setdefaults(file);
    EXPECT_EQ(console.text, "WARNING:  file " + file.path + " cannot be read:  " + reason +
                                "\nUsing default values:  COM1, 9600 bps\n\n" + PAUSE);
    EXPECT_TRUE(paused());
  }
  EXPECT_TRUE(std::filesystem::is_directory("pelmor.cfg"));
  EXPECT_EQ(describe(settings), describe(Settings{}));
}

// Neither would ever end: a FIFO holds the open until a writer comes, a
// device can be read for ever.
TEST_F(ConfigTest, AFifoOrADeviceIsNoSettingsFileAndSaysWhatItIs) {
  ASSERT_EQ(mkfifo("fifo.cfg", 0600), 0);
  for (auto [path, what] : {std::pair{"fifo.cfg", "Is a FIFO"}, std::pair{"/dev/zero", "Is a device"}}) {
    console.text.clear();
    if (paused()) keyboard.type('k');
    show_setdefaults({path, false});
    EXPECT_EQ(console.text, "WARNING:  file "s + path + " cannot be read:  " + what +
                                "\nUsing default values:  COM1, 9600 bps\n\n" + PAUSE);
  }
  EXPECT_FALSE(std::filesystem::exists("pelmor.cfg"));
}

TEST_F(ConfigTest, AFileLargerThanAnySettingsFileIsReadThatFarAndSaidSo) {
  write_config("MYCALL N0CALL\n" + std::string(SETTINGS_FILE_BYTES, '#') + "\nMORSETONE 900\n");
  show_setdefaults();
  EXPECT_STREQ(settings.MYCALL, "N0CALL");
  EXPECT_EQ(settings.MORSETONE, Settings{}.MORSETONE);
  EXPECT_EQ(console.text, "WARNING:  file pelmor.cfg is too large....only its first " +
                              std::to_string(SETTINGS_FILE_BYTES / 1024) + " kB are read.\n" + PAUSE);
  EXPECT_TRUE(paused());
}

TEST_F(ConfigTest, AFileThatCannotBeOpenedGivesTheSystemsReason) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  std::ofstream("locked.cfg") << "MYCALL LOCKED\n";
  ASSERT_EQ(chmod("locked.cfg", 0), 0);
  show_setdefaults({"locked.cfg", false});
  EXPECT_EQ(console.text, "WARNING:  file locked.cfg cannot be read:  "s + std::strerror(EACCES) +
                              "\nUsing default values:  COM1, 9600 bps\n\n" + PAUSE);
  EXPECT_STREQ(settings.MYCALL, "YOU");
}

TEST_F(ConfigTest, TheDefaultsSentenceNamesWhatTheCommandLineSets) {
  struct Case {
    std::string device;
    long speed;
    std::string sentence;
  } cases[] = {
      {"", 0, "Using default values:  COM1, 9600 bps"},
      {"", 57600, "Using default values and the command line:  COM1, 57600 bps"},
      {"/dev/ttyUSB0", 0, "Using default values and the command line:  COM1 on /dev/ttyUSB0, 9600 bps"},
      {"/dev/ttyUSB0", 57600, "Using default values and the command line:  COM1 on /dev/ttyUSB0, 57600 bps"},
  };
  for (const Case& c : cases) {
    console.text.clear();
    if (paused()) keyboard.type('k');
    show_setdefaults({"nothere.cfg", false}, c.device, c.speed);
    EXPECT_EQ(console.text, "WARNING:  file nothere.cfg not found!\n" + c.sentence + "\n\n" + PAUSE);
  }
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
  show_setdefaults();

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
                         "NOTE:  line ",
                         "press any key to continue......"};
  while (std::getline(lines, line)) {
    if (line.starts_with("Error reading line number: ")) {
      std::getline(lines, line);  // the line's own text
      EXPECT_LE(line.size(), 80u);
      continue;
    }
    if (line.starts_with("Bad color name in line ")) {
      std::getline(lines, line);  // the word, and the colours
      EXPECT_TRUE(line.ends_with(std::string(" the colours are ") + COLOURS + ".")) << line;
      continue;
    }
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

TEST_F(ConfigTest, ChoosesTheGivenFileThenTheLocalOneThenThePerUserOne) {
  const std::string here = std::filesystem::current_path().string();
  const std::string xdg = here + "/xdg", home = here + "/home";
  auto make = [](const std::string& path) {
    if (auto dir = std::filesystem::path(path).parent_path(); !dir.empty()) std::filesystem::create_directories(dir);
    std::ofstream(path) << "MYCALL X\n";
  };
  make(xdg + "/pelmor/pelmor.cfg");
  make(home + "/.config/pelmor/pelmor.cfg");
  const std::string empty = here + "/empty";
  std::filesystem::create_directories(empty);
  const struct {
    const char* name;
    std::string given;
    const char* xdg;
    const char* home;
    bool local;  // ./pelmor.cfg exists
    std::string path;
    bool is_default;
  } cases[] = {
      {"given wins", "other.cfg", xdg.c_str(), home.c_str(), true, "other.cfg", false},
      {"local wins", "", xdg.c_str(), home.c_str(), true, "pelmor.cfg", true},
      {"XDG_CONFIG_HOME", "", xdg.c_str(), home.c_str(), false, xdg + "/pelmor/pelmor.cfg", false},
      {"XDG_CONFIG_HOME without the file", "", empty.c_str(), home.c_str(), false, "pelmor.cfg", true},
      {"HOME/.config when XDG is unset", "", nullptr, home.c_str(), false, home + "/.config/pelmor/pelmor.cfg",
       false},
      {"HOME/.config when XDG is empty", "", "", home.c_str(), false, home + "/.config/pelmor/pelmor.cfg", false},
      {"HOME/.config when XDG is relative", "", "xdg", home.c_str(), false, home + "/.config/pelmor/pelmor.cfg",
       false},
      {"no HOME", "", nullptr, nullptr, false, "pelmor.cfg", true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove("pelmor.cfg");
    if (c.local) make("pelmor.cfg");
    ConfigFile file = choose_config_file(c.given, c.xdg, c.home);
    EXPECT_EQ(file.path, c.path) << c.name;
    EXPECT_EQ(file.is_default, c.is_default) << c.name;
  }
  // A directory named pelmor.cfg is no file: the per-user one is read.
  std::filesystem::remove("pelmor.cfg");
  std::filesystem::create_directory("pelmor.cfg");
  EXPECT_EQ(choose_config_file("", xdg.c_str(), nullptr).path, xdg + "/pelmor/pelmor.cfg");
}

TEST_F(ConfigTest, AGivenFileIsReadAndWhenMissingNoSampleIsWritten) {
  std::ofstream("mine.cfg") << "MYCALL MINE\n";
  show_setdefaults({"mine.cfg", false});
  EXPECT_STREQ(settings.MYCALL, "MINE");
  EXPECT_EQ(console.text, "");

  show_setdefaults({"/nowhere/mine.cfg", false});
  EXPECT_EQ(console.text,
            "WARNING:  file /nowhere/mine.cfg not found!\nUsing default values:  COM1, 9600 bps\n\n"s + PAUSE);
  EXPECT_TRUE(paused());
  EXPECT_FALSE(std::filesystem::exists("pelmor.cfg"));
  EXPECT_STREQ(settings.MYCALL, "YOU");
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
  EXPECT_TRUE(split_field(head, sizeof head, "abcdef ghijklmn", tail, sizeof tail, SPLIT_BLANKS));
  EXPECT_STREQ(head, "abc");
  EXPECT_STREQ(tail, "ghijk");
}

}  // namespace
