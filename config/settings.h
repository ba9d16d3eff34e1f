// The one settings record, filled from pelmor.cfg at start-up.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "kit/screen.h"
#include "platform/serial.h"
#include "platform/speaker_factory.h"

struct Settings;

// COMMAND: the TNC has a command interpreter of its own; KISS: it speaks only
// KISS frames, and Pelmor's own interpreter and data link stand in for one.
enum class TncMode { COMMAND, KISS };

// FILL: the layout takes every row and column of the terminal; DESIGN: the
// 80 x 25 layout at its top-left.
enum class ScreenMode { FILL, DESIGN };

// CAPWIDTH's range: an 80-column line at least; a store of 32767 such lines of the
// most stays within some 32 MB.
constexpr int CAPWIDTH_LEAST = 80;
constexpr int CAPWIDTH_MOST = 1024;

struct Settings {
  int16_t COMMPORT = 1;
  int32_t PORTSPEED = 9600;
  int16_t MORSESPEED = 20;
  int16_t MORSETONE = 600;
  int16_t CAPBUFF = 100;
  // The longest line the line store keeps whole; a longer one goes on in the next.
  int16_t CAPWIDTH = 255;
  ScreenMode SCREEN = ScreenMode::FILL;
  // How received bytes are shown (they are kept as they came).
  Charset CHARSET = Charset::CP437;
  uint8_t MARGINBELL = 0;
  uint8_t NORMALECHO = 0;
  // Paths and the logger's command line are never cut: a cut path can name
  // another existing file or device.
  std::string INITFILE;
  std::string EXITFILE;
  std::string LOGFILE;
  // Where files received with YAPP go; empty: the current directory.
  std::string YAPPDIR;
  std::string LOGGER;
  uint8_t ASKLOGGER = 0;
  char MYCALL[10] = "YOU";

  // Device path of each logical port COM1-COM4.
  std::array<std::string, 4> COMDEVICE = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
  // How the TNC and Pelmor hold each other off.
  FlowControl FLOW = FlowControl::RTSCTS;
  TncMode TNC = TncMode::COMMAND;
  // The port nibble of every KISS frame, for a TNC with several radio ports.
  int16_t KISSPORT = 0;
  // The pcap file every frame our own TNC hears and sends goes to; empty: none.
  std::string CAPTURE;
  // Where tones go; SOUNDFILE is the WAV file for SoundOutput::WAV.
  SoundOutput SOUND = SoundOutput::ALSA;
  std::string SOUNDFILE;
  // The settings file these values were read from, as opened; empty when none
  // could be read and the defaults are in force.
  std::string SOURCE;

  // Colour slots, PC palette numbers 0-15.
  uint8_t STATFG = 1, STATBG = 7;
  uint8_t PRIFG = 1, PRIBG = 7;
  uint8_t LOCALFG = 2, LOCALBG = 0;
  uint8_t MAINFG = 9, MAINBG = 0;
  uint8_t MONFG = 4, MONBG = 0;
  uint8_t STREAMFG = 2, STREAMBG = 0;
  uint8_t ECHOFG = 14, ECHOBG = 0;
  uint8_t POPUPFG = 14, POPUPBG = 1;
  uint8_t HELPFG = 1, HELPBG = 7;
  uint8_t SBFG = 14, SBBG = 0;
  uint8_t MENUBG = 7, MENUFG = 0;
  uint8_t MENUBDRBG = 7, MENUBDRFG = 4;
  uint8_t MENUSELBG = 3, MENUSELFG = 14;
  uint8_t MENUFIRSTBG = 7, MENUFIRSTFG = 4;
  uint8_t ENTRYFG = 7, ENTRYBG = 14;
  uint8_t ENTRYKEY = 1;
  uint8_t ENTRYMSG = 4;

  bool operator==(const Settings&) const = default;
};

// The file the settings come from; a sample is written only in place of a
// missing default file.
struct ConfigFile {
  std::string path = "pelmor.cfg";
  bool is_default = true;
};

// The file given on the command line when there is one; else pelmor.cfg in the
// current directory, or, where only that is missing, the per-user
// $XDG_CONFIG_HOME/pelmor/pelmor.cfg (unset, empty or relative: $HOME/.config)
// when it exists. The variables come in as arguments, nullptr when unset.
ConfigFile choose_config_file(std::string_view given, const char* xdg_config_home, const char* home);

// What reading the settings has for the operator, for the start-up to show on
// the console before it goes on.
struct SettingsNotes {
  std::string text;           // the messages, each ending its line
  bool wait_for_key = false;  // something was wrong: the operator is to see it first
};

// A settings file is read no further: a few hundred lines take some 20 kB,
// and a long comment line or two is still read whole.
constexpr size_t SETTINGS_FILE_BYTES = 2 * 1024 * 1024;

// The field splitter of LOGGER and ASKLOGGER. separator is a character, or
// SPLIT_BLANKS for a run of spaces and tabs. Both outputs are emptied first, then
// get the text before and after the first separator, cut to their sizes (the
// terminating NUL included); text ends at its first NUL, if any. True when a
// separator was found; without one the whole text goes to head.
constexpr int SPLIT_BLANKS = 1000;
bool split_field(char* head, size_t head_size, std::string_view text, char* tail, size_t tail_size,
                 int separator);
// The same split into texts that take any length.
bool split_field(std::string& head, std::string_view text, std::string& tail, int separator);

class SettingsReader {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  explicit SettingsReader(Settings& settings) : settings(settings) {}
  // Reads pelmor.cfg from the current directory.
  SettingsNotes setdefaults();
  // Reads the file over the defaults; writes the sample when the default file is
  // missing. Prints nothing: the messages come back, and whether the start-up is
  // to wait for a key after them ("press any key to continue......"). run_device
  // and run_speed are what the command line sets over the file for this run
  // (empty, 0: nothing), named where the defaults are used.
  SettingsNotes setdefaults(const ConfigFile& file, std::string_view run_device = {}, long run_speed = 0);
  // The reading part of setdefaults over an open file: the lines over the current
  // settings, the messages, and the wait when anything was wrong. Past
  // SETTINGS_FILE_BYTES the file, named by name, is said to be too large.
  SettingsNotes read_settings(std::FILE* file, std::string_view name = "pelmor.cfg");

 private:
  Settings& settings;
};
