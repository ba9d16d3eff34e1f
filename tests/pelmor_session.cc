#include "tests/pelmor_session.h"

#include <gtest/gtest.h>

void PelmorSession::start(const PelmorOptions& options) {
  if (options.write_config)
    dir.write("pelmor.cfg", "COM1DEVICE " + tnc.path() + "\nSOUND " + options.sound + "\n" +
                                (options.morse ? "" : "MORSESPEED 0\n") + options.config);
  if (options.ignore_ver) dir.write("ignore.ver", "");
  std::vector<std::string> argv{PELMOR_BINARY};
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  term = std::make_unique<TerminalUnderTest>(argv, Launch{.cwd = dir.path()}, options.size);
}

bool PelmorSession::start_session(const PelmorOptions& options) {
  start(options);
  if (!term->wait_for_text("Press any key to begin.....", 5000)) {
    ADD_FAILURE() << "no title screen\n" << term->screen_dump();
    return false;
  }
  term->send(" ");
  if (!term->wait_for_row(20, "Pelmor Version 1.0", 3000)) {
    ADD_FAILURE() << "no status row\n" << term->screen_dump();
    return false;
  }
  return true;
}

int PelmorSession::exit_program(int timeout_ms) {
  term->send(keys::alt('x'));
  if (!term->wait_for_text("Do you REALLY want to do exit now? [Y/n]", 3000))
    ADD_FAILURE() << "no exit question\n" << term->screen_dump();
  term->send(keys::ENTER);
  return term->wait_exit(timeout_ms);
}
