#include "session/fkey_exec.h"

#include <cstdio>

#include "config/fkey_table.h"
#include "config/text_case.h"
#include "config/words.h"
#include "link/comm_parms.h"
#include "link/port.h"
#include "screen/notices.h"
#include "services/external.h"
#include "services/sound.h"
#include "session/command_hooks.h"
#include "session/receive_pump.h"
#include "session/send_files.h"

namespace {
constexpr const char* SET_NAMES[FKEY_SETS] = {"", "ALT ", "CTRL ", "SHIFT "};

void strip_line_ends(std::string& text) {
  std::erase_if(text, [](char c) { return c == '\n' || c == '\r'; });
}
}  // namespace

void SessionFkeyActions::brag(std::string_view name) { send_files.send_brag_file(name.empty() ? BRAG_PROMPT : BRAG_NAMED, name); }

void SessionFkeyActions::macro(std::string_view name) {
  send_files.send_command_file(name.empty() ? PROMPT_MODE : NAMED_MODE, name);
}

// A command of a key runs as every external command of the session does.
void SessionFkeyActions::run(std::string_view command) { external.run_one_off_command(command, child_hooks); }

void SessionFkeyActions::daytime() { comm_parms.send_daytime(); }

int split_at(std::string& head, std::string_view text, std::string& tail, int position) {
  head.clear();
  tail.clear();
  if (text.empty()) return 0;
  if (position < 0 || text.size() < static_cast<size_t>(position)) {
    head = text;
    return 0;
  }
  head = text.substr(0, position);
  tail = text.substr(position);
  return 1;
}

std::string fkey_send_text(std::string_view definition) {
  std::string text(definition);
  strip_line_ends(text);
  if (!text.empty() && text.back() == ']') text.pop_back();
  for (char& c : text)
    if (c == ']') c = '\r';
  return text;
}

int do_fkey_action(std::string_view definition, FkeyActions& actions) {
  const int words = count_words(definition, 5);
  const std::string_view w1 = nth_word(definition, 0);
  const std::string_view w2 = nth_word(definition, 1);
  if (same_ignoring_case(w1, "@BRAG")) {
    actions.brag(words == 1 ? std::string_view() : w2);
  } else if (same_ignoring_case(w1, "@MACRO")) {
    actions.macro(words == 1 ? std::string_view() : w2);
  } else if (same_ignoring_case(w1, "@EXEC")) {
    std::string head, tail;
    if (words > 1) split_at(head, definition, tail, static_cast<int>(w1.size()) + 1);
    // The line feed a loaded definition ends in is no part of the command.
    strip_line_ends(tail);
    actions.run(tail);
  } else if (same_ignoring_case(w1, "@SHELL")) {
    actions.run("");
  } else if (same_ignoring_case(w1, "@DAYTIME")) {
    actions.daytime();
  } else {
    return 0;
  }
  return 1;
}

void FkeyExec::run(KeyModifier modifier, int key) {
  const std::string definition = fkeys.fkey_definition(modifier, key);
  if (definition.empty()) {
    const bool echo = echo_on;
    sound.beep();
    echo_on = true;
    char message[40];
    std::snprintf(message, sizeof message, "%sF%d NOT DEFINED!", SET_NAMES[static_cast<int>(modifier)], key);
    pump.pump_local_text(message);
    echo_on = echo;
    return;
  }
  if (definition[0] == '@' && do_fkey_action(definition, actions) == 1) return;
  comm.send_line(fkey_send_text(definition));
}
