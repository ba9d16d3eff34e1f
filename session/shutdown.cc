#include "session/shutdown.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "config/program.h"
#include "config/settings.h"
#include "kit/keys.h"
#include "kit/platform.h"
#include "link/port.h"
#include "logging/qso_form.h"
#include "logging/session_log.h"
#include "platform/signals.h"
#include "screen/layout.h"
#include "screen/notices.h"
#include "screen/popup.h"
#include "services/sound.h"
#include "session/receive_pump.h"
#include "session/runtime.h"
#include "session/send_files.h"
#include "wait/wait.h"

namespace {
constexpr int DRAIN_CHECK_MS = 20;
}  // namespace

bool ExitQuestion::declined() {
  // Each link of our own TNC that is up has a line of its own under the question.
  const std::vector<TncLink> links = comm.links_up();
  const int rows = static_cast<int>(links.size());
  OwnedWindow w = popups.open_popup(rows ? Rect{14, 7, 66, 12 + rows} : Rect{18, 7, 62, 12});
  if (w.ok()) {
    platform.window_kit().put_centered(w.id(), 1, "Do you REALLY want to do exit now? [Y/n]");
    for (int i = 0; i < rows; ++i)
      platform.window_kit().put_centered(w.id(), 2 + i,
                                         "A link to " + links[static_cast<size_t>(i)].peer +
                                             " is up: it will be disconnected.");
  }
  int key = notices.wait_key();
  return key == 'n' || key == 'N';
}

void LinkTakedown::end_links() {
  if (!comm.port_is_open()) return;
  const int64_t bound = comm.disconnect_links();
  if (bound <= 0) return;
  TncSide* tnc = comm.tnc();
  bool escaped = false;
  wait_loop.wait_until(platform.clock->now_ms() + bound, {.poll_ms = DRAIN_CHECK_MS}, [&] {
    escaped = platform.keyboard && platform.keyboard->take_key() == keys::ESC;
    return escaped || tnc->links_down() || !comm.port_is_open();
  });
  // The DISC's answer may still be on its way out of the queue: a moment for it.
  if (!escaped && tnc->links_down())
    wait_loop.wait_until(platform.clock->now_ms() + bound, {.poll_ms = DRAIN_CHECK_MS},
                         [&] { return comm.tx_count() == 0; });
}

void LinkTakedown::send_exit_file() {
  if (settings.EXITFILE.empty()) return;
  // ESC while the file still went out: the exit wait's ESC, pressed early.
  const int sent = send_files.send_command_file(EXIT_MODE, "");
  if (sent != FILE_STOPPED) {
    platform.console->print("sending final exit commands to TNC....please wait.\n");
    wait_transmit_drain();
  }
  platform.console->clear();
}

void LinkTakedown::take_down() {
  end_links();
  comm.close_comm_port();
}

void Ending::exit_program() {
  if (qso_form.qso_logs_open() && qso_form.qso_logs_open_warning() != 1) return;
  if (exit_question.declined()) return;
  comm.type_at(CMDWIN);  // the exit's command file is the TNC's
  pump.receive_rest();
  session_log.close_session_logs();
  process_end.leave_window_mode();
  link_takedown.send_exit_file();
  link_takedown.take_down();
  sound.play_morse("--... ...--");
  process_end.farewell_screen();
  process_end.end(0);
}

namespace {
void warn_of_low_lines(Platform& platform, uint8_t msr) {
  Console& con = *platform.console;
  bool cts = msr & MSR_CTS, dsr = msr & MSR_DSR;
  if (!cts && dsr) {
    con.print("\nWARNING:  CTS IS LOW!\n");
    con.print("(This may be the result of normal flow control....)\n");
  } else if (cts && !dsr) {
    con.print("\nWARNING:  DSR IS LOW!\n");
  } else if (!cts && !dsr) {
    con.print("\nWARNING:  CTS *AND* DSR ARE LOW!\n");
  }
}
}  // namespace

void LinkTakedown::wait_transmit_drain() {
  Console& con = *platform.console;
  const unsigned start = comm.tx_count();
  if (start == 0) return;
  con.print("Press ESC to abort and exit program immediately.....\n");
  // Without the handshake the lines say nothing about what holds the queue.
  if (settings.FLOW == FlowControl::RTSCTS) warn_of_low_lines(platform, comm.modem_status());
  con.print("Working....  |");
  con.print(std::string(20, '\xB0'));
  con.print("|");
  con.print(std::string(21, '\b'));
  double threshold = 5.0;
  bool escaped = false;
  // The queue's count is looked at every DRAIN_CHECK_MS: nothing wakes the wait for it.
  wait_loop.wait_until(NO_DEADLINE, {.poll_ms = DRAIN_CHECK_MS}, [&] {
    unsigned waiting = comm.tx_count();
    double sent = 100.0 * (static_cast<double>(start) - waiting) / start;
    if (sent >= threshold) {
      con.print("\xB2");
      threshold += 5.0;
    }
    escaped = platform.keyboard->take_key() == keys::ESC;
    return escaped || waiting == 0;
  });
  if (escaped) return;
  // The TNC takes its last bytes off the line meanwhile; our own is served.
  wait_loop.wait_until(platform.clock->now_ms() + 500, {}, nullptr);
}

void ProcessEnd::farewell_screen() {
  Console& con = *platform.console;
  constexpr std::string_view FAREWELL = "Thank you for using Pelmor.";
  con.clear();
  notices.draw_box(1, 1, 5, static_cast<int>(FAREWELL.size()) + 4);
  con.goto_xy(3, 2);
  con.print(FAREWELL);
  con.goto_xy(1, 6);
  con.print("\n");
}

void ProcessEnd::leave_window_mode() {
  if (!program.window_mode) return;
  windows.close_layout();
  runtime.release_screen();
  program.window_mode = false;
}

void ProcessEnd::end(int code) {
  platform.console->flush();
  runtime.end_process(code);
}

void Ending::terminate_program() {
  const int code = termination_exit_code();
  pump.receive_rest();
  session_log.close_session_logs_quietly();
  process_end.leave_window_mode();
  link_takedown.take_down();
  process_end.end(code);
}
