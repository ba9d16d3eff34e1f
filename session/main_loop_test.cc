#include "session/main_loop.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "kit/keys.h"
#include "session/typing.h"
#include "tests/scratch_dir.h"
#include "tests/support/program_test.h"

namespace {
struct MainLoopTest : PortTest {
  void SetUp() override {
    PortTest::SetUp();
    typing_window.line_mode_key(0, true);
  }
  int beeps() const {
    int n = 0;
    // Counts only segments of 500 Hz for 200 ms, so that another sound is not taken for the beep
    // of a key without a command.
    for (auto& s : speaker.segments) n += s.hz == 500 && s.ms == 200;
    return n;
  }
  // Passes until the loop has nothing left to do.
  void run_passes(int max = 10000) {
    // The limit ends a loop that finds work for ever. A held key does not count as work, so passes
    // stop early while the transmit queue is congested.
    while (max-- > 0 && main_loop.iowatch_pass()) {
    }
  }
};

TEST_F(MainLoopTest, KeysWithoutACommandBeepAndDoNothingElse) {
  // None of these has a case in dispatch_scan_code or lies in a function key set, so they fall
  // through to its final beep.
  const int unknown[] = {keys::PGUP, keys::PGDN, keys::DOWN, keys::HOME, keys::ALT('Z'),
                         keys::ALT('D'), keys::UNKNOWN};
  for (int key : unknown) {
    speaker.segments.clear();
    keyboard.type(key);
    run_passes();
    EXPECT_EQ(beeps(), 1) << std::hex << key;
  }
  EXPECT_EQ(row(21).substr(0, 2), "_ ");
  EXPECT_EQ(fake_screen.open_windows(), 5);  // the layout only: no notice left behind
}

TEST_F(MainLoopTest, TheStreamKeysBeepWithACommandModeTncAndShowWindowsWithOurOwn) {
  keyboard.type({keys::ALT_DIGIT('1'), keys::ALT_DIGIT('9'), keys::ALT('S')});
  run_passes();
  EXPECT_EQ(beeps(), 3);
  EXPECT_EQ(layout.current_window, 0);
  EXPECT_EQ(fake_screen.open_windows(), 5);

  settings.TNC = TncMode::KISS;
  speaker.segments.clear();
  keyboard.type({keys::ALT_DIGIT('3')});
  run_passes();
  EXPECT_EQ(layout.current_window, 3);
  EXPECT_EQ(fake_screen.open_windows(), 6);  // stream 3's window, opened for the key
  keyboard.type({keys::ALT_DIGIT('0')});
  run_passes();
  EXPECT_EQ(layout.current_window, 0);
  EXPECT_EQ(beeps(), 0);
}

TEST_F(MainLoopTest, AltKOpensTheFunctionKeyMenuAndAStrayClickIsIgnored) {
  bool menu_seen = false;
  // The menu runs inside the pass that took ALT-K, so only this hook can close it. It holds back
  // while a key is pending, so ESC never piles up behind another key.
  clock.on_wait = [&](int64_t) {
    if (keyboard.pending()) return;
    menu_seen = menu_seen || row(1).substr(0, 16) == "\xBA F2 through F10";
    keyboard.type(keys::ESC);
  };
  keyboard.type({keys::ALT('K')});
  run_passes();
  // handle_keys drops a click before the dispatch, so it must not beep either.
  keyboard.type(keys::mouse(3, 3));
  run_passes();
  EXPECT_TRUE(menu_seen);
  EXPECT_EQ(beeps(), 0);
  EXPECT_EQ(fake_screen.open_windows(), 5);
}

TEST_F(MainLoopTest, OrdinaryKeysGoToTheTypingWindowAndCtrlCIsJustACharacter) {
  keyboard.type_text("k\x03\r");
  run_passes();
  EXPECT_EQ(sent_after(3), "k\x03\r");
}

TEST_F(MainLoopTest, AltADiscardsThePartLineAndSwitchesMode) {
  // Without a CR the three letters stay in the line being typed. ALT-A drops them, and in autobaud
  // mode the x goes out at once, so it is the one byte sent.
  keyboard.type_text("abc");
  keyboard.type(keys::ALT('A'));
  keyboard.type_text("x");
  run_passes();
  EXPECT_TRUE(program.autobaud);
  EXPECT_EQ(sent_after(1), "x");
  EXPECT_EQ(fake_screen.attr_at(30, 20), make_attr(settings.STATBG, settings.STATFG));
  keyboard.type(keys::ALT('a'));
  run_passes();
  EXPECT_FALSE(program.autobaud);
  EXPECT_EQ(fake_screen.attr_at(30, 20), make_attr(settings.STATFG, settings.STATBG));
}

TEST_F(MainLoopTest, ReceivedTextIsShownAndStoredWholeAndInOrderWhateverThePasses) {
  // Far more than one pass takes, in deliveries that the driver reads in
  // batches of its own, while keys are typed in between.
  std::vector<std::string> lines;
  for (int i = 0; i < 400; ++i)
    lines.push_back("line " + std::to_string(i) + (i % 7 ? " of text" : std::string(120, '=')));
  const std::vector<std::string>& want = lines;  // the store keeps each line whole
  std::vector<std::string> shown;  // the screen breaks them: rows of at most 79
  for (const std::string& l : lines)
    for (size_t at = 0; at < l.size(); at += 79) shown.push_back(l.substr(at, 79));
  size_t delivered = 0;
  for (int part = 0; part < 4; ++part) {
    std::string chunk;
    for (; delivered < lines.size() * (part + 1) / 4; ++delivered) chunk += lines[delivered] + "\r\n";
    device->deliver(chunk);
    keyboard.type_text("k");
    for (int i = 0; i < 1000 && (device->pending_input() > 0 || port.driver->rx_count() > 0); ++i) {
      run_passes();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    run_passes();
  }
  WindowRecord& rec = layout.records[0];
  ASSERT_EQ(rec.current_line, 99);  // the store is full
  for (int i = 0; i < 99; ++i) ASSERT_EQ(rec.lines.line(i), want[want.size() - 99 + i]) << i;
  EXPECT_STREQ(rec.lines.line(99), "");
  // The screen shows the last rows, and the cursor stands below them.
  for (int r = 0; r < 19; ++r)
    EXPECT_EQ(row(r).substr(0, shown[shown.size() - 19 + r].size()), shown[shown.size() - 19 + r]);
  EXPECT_EQ(row(19).substr(0, 5), "     ");
  EXPECT_EQ(keyboard.pending(), 0u);
}

TEST_F(MainLoopTest, KeysWaitWhileTheTransmitQueueIsMoreThanHalfFull) {
  device->set_output_drains(false);
  device->set_output_capacity(0);
  for (int i = 0; i < 4097; ++i) comm.send_char('x');
  keyboard.type_text("z");
  run_passes(50);
  // Taken from the terminal (ESC and ALT-X must come through) and held.
  EXPECT_EQ(keyboard.pending(), 0u);
  EXPECT_FALSE(session.held_keys.empty());
  device->set_output_drains(true);
  device->set_output_capacity(8192);
  ASSERT_TRUE(eventually([&] { return comm.tx_count() <= 4096; }));
  run_passes(50);
  EXPECT_TRUE(session.held_keys.empty());
}

// A TNC that takes nothing (CTS low) and a brag file stopped with ESC: what of
// it was queued is dropped with it, so the keyboard is the operator's at once.
TEST_F(MainLoopTest, AStoppedFileGivesTheKeyboardBackAtOnce) {
  ScratchDir dir;
  const auto old_dir = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  std::string file;
  char line[16];
  // 3000 lines of 11 bytes, 33000 in all, keep the sending busy until ESC stops it.
  for (int i = 0; i < 3000; ++i) {
    std::snprintf(line, sizeof line, "brag %05d\n", i);
    file += line;
  }
  dir.write("big.txt", file);
  device->set_modem(MSR_DSR);
  bool esc = false;
  unsigned queued_at_esc = 0;
  clock.on_wait = [&](int64_t) {
    if (esc || keyboard.pending()) return;
    for (int r = 0; r < SCREEN_ROWS; ++r)
      if (row(r).find("Press ESC to stop sending") != std::string::npos) {
        // The count is read before ESC is typed, as stopping the file empties the queue.
        queued_at_esc = comm.tx_count();
        keyboard.type(keys::ESC);
        esc = true;
      }
  };
  keyboard.type(keys::ALT('B'));
  keyboard.type_text("big.txt\r");
  run_passes();
  clock.on_wait = nullptr;
  // Restored before the first ASSERT, which would leave the test at once and the process in the
  // scratch directory.
  std::filesystem::current_path(old_dir);
  ASSERT_TRUE(esc);
  EXPECT_GT(queued_at_esc, comm.tx_size() / 2);  // enough to hold the keys
  EXPECT_EQ(comm.tx_count(), 0u);
  keyboard.type_text("after\r");
  run_passes(50);
  EXPECT_EQ(keyboard.pending(), 0u) << "keys still held";
  // Only what was typed afterwards reaches the TNC once it takes text again.
  device->set_modem(MSR_CTS | MSR_DSR);
  EXPECT_EQ(sent_after(6), "after\r");
}

TEST_F(MainLoopTest, TextReceivedBeforeTheDeviceWentAwayIsShownBeforeTheNotice) {
  const std::string last = "73 de W1AW, the rig goes off now\r";
  device->deliver(last);
  for (int i = 0; i < 500 && port.driver->rx_count() < 2 * last.size(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  device->lose("Input/output error");
  for (int i = 0; i < 500 && port.driver->is_open(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_FALSE(port.driver->is_open());
  std::string shown_at_notice;
  // The first wait with port.lost set shows what the operator sees as the notice comes. A pass
  // asks for port events before it reads text, so the notice has to come in a later pass than the
  // text.
  clock.on_wait = [&](int64_t) {
    if (shown_at_notice.empty() && port.lost) shown_at_notice = row(0);
  };
  run_passes();
  EXPECT_TRUE(port.lost);
  EXPECT_EQ(shown_at_notice.substr(0, last.size() - 1), last.substr(0, last.size() - 1));
  EXPECT_STREQ(layout.records[0].lines.line(0), "73 de W1AW, the rig goes off now");
}

TEST_F(MainLoopTest, ClearWindowLeavesTheLineStore) {
  device->deliver("kept\r");
  ASSERT_TRUE(eventually([&] { return device->pending_input() == 0 && port.driver->rx_count() > 0; }));
  run_passes();
  // ALT-C clears the window through the window kit alone; the record's lines are not touched.
  keyboard.type(keys::ALT('C'));
  run_passes();
  EXPECT_EQ(row(0).substr(0, 4), "    ");
  EXPECT_STREQ(layout.records[0].lines.line(0), "kept");
}
}  // namespace
