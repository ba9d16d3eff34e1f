#include "tests/pelmor_session.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "kit/cp437.h"

std::vector<std::string> sanitizer_env() {
  const char* lsan = getenv("LSAN_OPTIONS");
  if (!lsan) return {};
  return {std::string("LSAN_OPTIONS=") + lsan + ":print_suppressions=0"};
}

void PelmorSession::write_files(const PelmorOptions& options) {
  if (options.write_config)
    dir.write("pelmor.cfg", "COM1DEVICE " + tnc.path() + "\nSOUND " + options.sound + "\n" +
                                (options.morse ? "" : "MORSESPEED 0\n") + options.config);
  if (options.ignore_ver) dir.write("ignore.ver", "");
}

void PelmorSession::start(const PelmorOptions& options) {
  write_files(options);
  std::vector<std::string> argv{PELMOR_BINARY};
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env = sanitizer_env();
  env.push_back("XDG_CONFIG_HOME=" + dir.path() + "/xdg");
  env.insert(env.end(), options.env.begin(), options.env.end());
  term = std::make_unique<TerminalUnderTest>(argv, Launch{.cwd = dir.path(), .env = env}, options.size);
}

bool PelmorSession::start_session(const PelmorOptions& options) {
  start(options);
  if (!term->wait_for_text("Press any key to begin.....", 5000)) {
    ADD_FAILURE() << "no title screen\n" << term->screen_dump();
    return false;
  }
  term->send(" ");
  // Five rows from the bottom when the layout fills the terminal, else row 20.
  const bool design = options.config.find("SCREEN DESIGN") != std::string::npos;
  const int status_row = design ? 20 : term->rows() - 5;
  if (!term->wait_for_row(status_row, "Pelmor Version 1.0", 3000)) {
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

int pc::terminal(int colour) {
  static constexpr int BASE[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return BASE[colour & 7] + (colour & 8);
}

std::string text_at(TerminalUnderTest& t, int row, int col, int length) {
  std::string out;
  for (int c = col; c < col + length; ++c) append_utf8(out, t.glyph(row, c));
  return out;
}

std::string colour_mismatch(TerminalUnderTest& t, int row, int col, int last, int fg, int bg) {
  for (int c = col; c <= last; ++c) {
    Cell cell = t.cell(row, c);
    if (cell.fg != pc::terminal(fg) || cell.bg != pc::terminal(bg))
      return "row " + std::to_string(row) + " col " + std::to_string(c) + " shows fg " + std::to_string(cell.fg) +
             " bg " + std::to_string(cell.bg) + ", expected fg " + std::to_string(pc::terminal(fg)) + " bg " +
             std::to_string(pc::terminal(bg));
  }
  return {};
}

int column_of(TerminalUnderTest& t, int row, std::string_view text) {
  std::string cells = text_at(t, row, 0, t.cols());
  size_t at = cells.find(text);
  if (at == std::string::npos) return -1;
  int col = 0;
  for (size_t i = 0; i < at; ++i)
    if ((static_cast<unsigned char>(cells[i]) & 0xC0) != 0x80) ++col;
  return col;
}
