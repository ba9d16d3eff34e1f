#include "link/file_send.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "kit/keys.h"
#include "platform/files.h"
#include "tests/scratch_dir.h"
#include "tests/support/program_test.h"

namespace {
TEST(FileSendLines, CommandFileLineRules) {
  struct Case {
    const char* piece;
    bool sent;
    const char* line;
  } cases[] = {
      {"mycall W1AW\n", true, "mycall W1AW"},
      {"#comment\n", false, ""},
      {"#\n", false, ""},
      {" #not a comment\n", true, " #not a comment"},
      {"\n", false, ""},
      {"", false, ""},
      {"btext hello\\\n", true, "btext hello\x16"},
      {"a\\b\n", true, "a\\b"},
      {"\\\n", true, "\x16"},
      {"last without a line feed", true, "last without a line feed"},
  };
  for (const Case& c : cases) {
    std::string line = "old";
    EXPECT_EQ(command_file_line(c.piece, line), c.sent) << c.piece;
    if (c.sent) {
      EXPECT_EQ(line, c.line) << c.piece;
    }
  }
  EXPECT_EQ(brag_file_line("ends in a backslash\\\n"), "ends in a backslash\\");
  EXPECT_EQ(brag_file_line("#not a comment here\n"), "#not a comment here");
  EXPECT_EQ(brag_file_line("\n"), "");
}


// What the sending told, in order: "line <text>", "stall on", "stall off".
struct RecordingWatcher : FileSendWatcher {
  std::vector<std::string> heard;
  void line_queued(std::string_view line) override { heard.push_back("line " + std::string(line)); }
  void stalled(bool on) override { heard.push_back(on ? "stall on" : "stall off"); }
};

struct FileSendLinesTest : PortTest {
  ScratchDir dir;
  RecordingWatcher watcher;
  FileSendResult send(const std::string& text, FileKind kind, bool exit_mode = false) {
    dir.write("file.txt", text);
    FilePtr file = open_regular_for_reading(dir.file("file.txt").c_str());
    EXPECT_TRUE(file);
    return file_sender.send_file_lines(file.get(), kind, exit_mode, watcher);
  }
};

// Each kind's rule decides what is queued, and the watcher hears every line
// queued, an empty one too; the sending itself draws nothing.
TEST_F(FileSendLinesTest, TheWatcherHearsEachLineQueuedByTheKindsRule) {
  const std::string text = "#one\n\ntwo\\\n";
  FileSendResult r = send(text, FileKind::COMMAND);
  EXPECT_FALSE(r.stopped);
  EXPECT_EQ(watcher.heard, std::vector<std::string>({"line two\x16"}));
  EXPECT_EQ(sent_after(4), "two\x16\r");
  watcher.heard.clear();
  r = send(text, FileKind::BRAG);
  EXPECT_FALSE(r.stopped);
  EXPECT_EQ(watcher.heard, std::vector<std::string>({"line #one", "line ", "line two\\"}));
  EXPECT_EQ(fake_screen.open_windows(), 5);
  EXPECT_EQ(console.output, "");
}

// A TNC that takes nothing: the stall is told once when it has lasted
// STALL_MS and its end once ESC stops the file; the result counts every line.
TEST_F(FileSendLinesTest, AStallIsToldOnceAndEscStopsTheFile) {
  std::string text;
  char line[16];
  for (int i = 0; i < 2000; ++i) {
    std::snprintf(line, sizeof line, "cmd %05d\n", i);
    text += line;
  }
  device->set_modem(MSR_DSR);  // CTS low
  int64_t stall_at = -1;
  clock.on_wait = [&](int64_t now) {
    if (stall_at < 0 && !watcher.heard.empty() && watcher.heard.back() == "stall on") {
      stall_at = now;
      keyboard.type(keys::ESC);
    }
  };
  const FileSendResult r = send(text, FileKind::COMMAND);
  clock.on_wait = nullptr;
  EXPECT_TRUE(r.stopped);
  EXPECT_GE(stall_at, STALL_MS);
  ASSERT_GE(watcher.heard.size(), 2u);
  EXPECT_EQ(watcher.heard[watcher.heard.size() - 2], "stall on");
  EXPECT_EQ(watcher.heard.back(), "stall off");
  EXPECT_EQ(std::count(watcher.heard.begin(), watcher.heard.end(), "stall on"), 1);
  const int queued = static_cast<int>(watcher.heard.size()) - 2;
  EXPECT_EQ(r.not_delivered, queued);  // none reached the device
  EXPECT_EQ(r.not_sent, 2000);
  EXPECT_EQ(comm.tx_count(), 0u);
  EXPECT_EQ(device->sent(), "");
  EXPECT_EQ(fake_screen.open_windows(), 5);
}
}  // namespace
