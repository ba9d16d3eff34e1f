// What the session does around every external command.
#pragma once
#include <string_view>

#include "services/external.h"

class CommPort;
class Notices;
class SessionLog;

// The TNC held off and the session log flushed before a command, the TNC
// released after it, a notice when the shell could not be started: what every
// external command of the session runs with.
class ChildHooks : public CommandHooks {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  ChildHooks(CommPort& comm, Notices& notices, SessionLog& session_log)
      : comm(comm), notices(notices), session_log(session_log) {}
  void before() const override;
  void after() const override;
  void not_started(std::string_view shell, std::string_view reason) const override;

 private:
  CommPort& comm;
  Notices& notices;
  SessionLog& session_log;
};
