#include "session/key_table.h"

KeyTable::KeyTable(std::initializer_list<KeyRow> rows, KeyCommand& unknown) : unknown(unknown) {
  for (const KeyRow& row : rows)
    for (int scan = row.first_scan; scan <= row.last_scan; ++scan)
      if (scan >= 0 && scan < static_cast<int>(commands.size())) commands[scan] = &row.command;
}

void KeyTable::run(int scan) const {
  KeyCommand* command = scan >= 0 && scan < static_cast<int>(commands.size()) ? commands[scan] : nullptr;
  (command ? *command : unknown).run(scan);
}
