// The command keys: each extended key's scan code names the object that runs
// it, as the key table reads. The session builds the table once; the main loop
// knows only the table.
#pragma once
#include <array>
#include <initializer_list>

// What one key (or a run of keys, as the function keys) does. The scan code
// tells a command that serves several keys which one was pressed.
class KeyCommand {
 public:
  virtual void run(int scan) = 0;

 protected:
  ~KeyCommand() = default;
};

// Scan codes first_scan to last_scan run command.
struct KeyRow {
  int first_scan;
  int last_scan;
  KeyCommand& command;
};

class KeyTable {
 public:
  // unknown runs for every scan code no row names.
  KeyTable(std::initializer_list<KeyRow> rows, KeyCommand& unknown);
  // The command of the key with this scan code.
  void run(int scan) const;

 private:
  std::array<KeyCommand*, 256> commands{};
  KeyCommand& unknown;
};
