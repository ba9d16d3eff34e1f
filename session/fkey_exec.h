// A function key pressed: its definition sent to the TNC as command lines, or
// one of the built-in actions run.
#pragma once
#include <string>
#include <string_view>

#include "config/fkey_table.h"

class ChildHooks;
class CommParmsApply;
class CommPort;
class ExternalPrograms;
class SendFiles;
class FkeyStore;
class ReceivePump;
class Sound;

// What the actions call, handed to do_fkey_action; tests hand in recorders.
class FkeyActions {
 public:
  virtual ~FkeyActions() = default;
  // A brag file; an empty name: ask for it.
  virtual void brag(std::string_view name) = 0;
  // A command file; an empty name: ask for it.
  virtual void macro(std::string_view name) = 0;
  // A command; an empty one: an interactive shell.
  virtual void run(std::string_view command) = 0;
  // The TNC's clock set from ours.
  virtual void daytime() = 0;
};

// 1 when the definition's first word is an action word (@BRAG, @MACRO, @EXEC,
// @SHELL, @DAYTIME, case ignored) and the action has run through actions; 0
// when it is text.
int do_fkey_action(std::string_view definition, FkeyActions& actions);
// What a text definition sends before send_line's carriage return: line ends
// dropped, "]" a carriage return, a "]" at the very end dropped.
std::string fkey_send_text(std::string_view definition);
// head and tail emptied; an empty text gives 0; a text shorter than position
// goes whole to head, 0; otherwise the first position characters to head, the
// rest to tail, 1.
int split_at(std::string& head, std::string_view text, std::string& tail, int position);

// The actions as the session runs them: files through SendFiles, commands as
// every external command runs, the clock through the port's parameters.
class SessionFkeyActions final : public FkeyActions {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  SessionFkeyActions(ChildHooks& child_hooks, CommParmsApply& comm_parms, ExternalPrograms& external,
                     SendFiles& send_files)
      : child_hooks(child_hooks), comm_parms(comm_parms), external(external), send_files(send_files) {}
  void brag(std::string_view name) override;
  void macro(std::string_view name) override;
  void run(std::string_view command) override;
  void daytime() override;

 private:
  ChildHooks& child_hooks;
  CommParmsApply& comm_parms;
  ExternalPrograms& external;
  SendFiles& send_files;
};

class FkeyExec {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  FkeyExec(bool& echo_on, CommPort& comm, FkeyStore& fkeys, ReceivePump& pump, Sound& sound, FkeyActions& actions)
      : echo_on(echo_on), comm(comm), fkeys(fkeys), pump(pump), sound(sound), actions(actions) {}
  // Looks the key up and sends or runs its definition; an undefined key beeps and
  // says "... NOT DEFINED!" in the echo colours (echo on or not).
  void run(KeyModifier modifier, int key);

 private:
  bool& echo_on;
  CommPort& comm;
  FkeyStore& fkeys;
  ReceivePump& pump;
  Sound& sound;
  FkeyActions& actions;
};
