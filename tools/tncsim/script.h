// A transcript for the simulator to replay with its timing. One step a line:
//
//   +MS TEXT     wait MS milliseconds after the previous step, then send TEXT
//   # ...        a comment; blank lines are skipped too
//
// TEXT runs to the end of the line (one blank after MS separates them) and gets
// no line end of its own; C escapes give the control bytes: \r \n \t \a \b \e
// \0 \\ and \xHH. A CR ending a line of the file itself is dropped.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tncsim {

struct ScriptStep {
  int64_t wait_ms;
  std::string text;
};

// False with *error ("line N: why") when the transcript is malformed.
bool parse_script(std::string_view source, std::vector<ScriptStep>* steps, std::string* error);
// C escapes to bytes; false on an unknown or unfinished escape.
bool unescape(std::string_view text, std::string* bytes);

}  // namespace tncsim
