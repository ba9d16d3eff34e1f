// A function key pressed: its definition sent to the TNC as command lines, or
// one of the built-in actions run.
#pragma once
#include <string>
#include <string_view>

#include "config/fkey_table.h"

// What the actions call, handed to do_fkey_action; tests hand in recorders.
struct FkeyActions {
  void (*brag)(std::string_view name);   // empty name: ask for it
  void (*macro)(std::string_view name);  // empty name: ask for it
  void (*run)(std::string_view command); // empty command: an interactive shell
  void (*daytime)();
};
// The real operations behind the actions.
FkeyActions real_fkey_actions();

// Looks the key up and sends or runs its definition; an undefined key beeps and
// says "... NOT DEFINED!" in the echo colours (echo on or not). Always 0.
int do_fkey(KeyModifier modifier, int key);
// 1 when the definition's first word is an action word (@BRAG, @MACRO, @EXEC,
// @SHELL, @DAYTIME, case ignored) and the action has run through actions; 0
// when it is text.
int do_fkey_action(std::string_view definition, const FkeyActions& actions);
// What a text definition sends before send_line's carriage return: line ends
// dropped, "]" a carriage return, a "]" at the very end dropped.
std::string fkey_send_text(std::string_view definition);
// head and tail emptied; an empty text gives 0; a text shorter than position
// goes whole to head, 0; otherwise the first position characters to head, the
// rest to tail, 1.
int split_at(std::string& head, std::string_view text, std::string& tail, int position);
