#include "session/startup_settings.h"

#include <cstdio>
#include <cstdlib>

#include "config/program.h"
#include "kit/platform.h"
#include "screen/notices.h"
#include "session/runtime.h"
#include "wait/wait.h"

namespace {
constexpr const char* ADVISORY[] = {
    "Greetings!  According to your computer's clock, the version",
    "of Pelmor that you have is pretty old, and there may well",
    "have been substantial improvements since its release.",
    "",
    "This will in no way impact the operation of the version that",
    "you have --- this notice is simply to inform you, the user,",
    "that there is likely to be a new version out there.",
    "",
    "To bypass this advisory in the future, simply create a file",
    "in your current directory called \"ignore.ver\" and I will",
    "not bother you with this again.",
    "",
    "Press any key to continue......",
};
}  // namespace

void SettingsStart::version_advisory() {
  TimeOfDay t = platform.clock->time_of_day();
  bool late = (t.month >= 9 && t.year >= 1993) || t.year > 1993;
  if (!late) return;
  if (FILE* f = fopen("ignore.ver", "r")) {
    fclose(f);
    return;
  }
  platform.console->clear();
  for (const char* line : ADVISORY) {
    platform.console->print(line);
    platform.console->print("\n");
  }
  wait_loop.get_key();
}

void SettingsStart::show_settings_notes(const SettingsNotes& notes) {
  platform.console->print(notes.text);
  if (!notes.wait_for_key) return;
  platform.console->print("press any key to continue......");
  platform.console->flush();
  wait_loop.get_key();
  // What the start-up prints next starts a line of its own.
  platform.console->print("\n");
}

void SettingsStart::parse_options(const CommandLine& line) {
  // The whole line was checked before anything was opened; here only its effect.
  if (line.trace) program.trace = true;
}

void SettingsStart::run(const CommandLine& line) {
  version_advisory();
  parse_options(line);
  notices.trace_pause("About to call setdefaults()");
  ConfigFile config = choose_config_file(line.config, std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  notices.trace_pause(("Settings file: " + config.path).c_str());
  show_settings_notes(settings_reader.setdefaults(config, line.device, line.speed));
  command_line_apply.apply_command_line(line);
  echo_on = settings.NORMALECHO != 0;
  runtime.start_speaker();
}
