// The rig itself: the terminal against small shell programs, the serial pair,
// and the TNC simulator through its pty.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/harness.h"
#include "tests/scratch_dir.h"
#include "tests/serial_pair.h"

namespace {

std::vector<std::string> sh(std::string script) { return {"/bin/sh", "-c", std::move(script)}; }

// A shell program that takes the terminal raw, runs `before`, shows ">" when
// ready and prints, in hex, the next n bytes it is sent.
std::vector<std::string> hex_of_input(int n, std::string before = "") {
  return sh("stty raw -echo; " + before + "printf '>'; dd bs=1 count=" + std::to_string(n) +
            " 2>/dev/null | od -An -tx1 | tr -d '\\n'; printf '|\\r\\n'; sleep 5");
}

TEST(Terminal, ShowsTextColoursAndCursorOfTheProgram) {
  TerminalUnderTest t(sh("printf '\\033[2J\\033[1;1Hplain\\033[3;5H\\033[31;44mred on blue\\033[0m"
                         "\\033[5;1H\\033[1;93mbright\\033[0m\\033[38;5;200mX\\033[0m\\033[10;20H'; sleep 5"));
  ASSERT_TRUE(t.wait_until([&] { return t.cursor().row == 9; })) << t.screen_dump();
  EXPECT_EQ(t.row_text(0), "plain");
  EXPECT_EQ(t.row_text(1), "");
  EXPECT_EQ(t.row_text(2), "    red on blue");
  EXPECT_EQ(t.row_text(4), "brightX");

  struct Case {
    int row, col, fg, bg;
    bool bold;
  } cases[] = {{0, 0, -1, -1, false}, {2, 4, 1, 4, false}, {2, 14, 1, 4, false},
               {2, 15, -1, -1, false}, {4, 0, 11, -1, true}, {4, 6, 200, -1, false}};
  for (const Case& c : cases) {
    Cell cell = t.cell(c.row, c.col);
    EXPECT_EQ(cell.fg, c.fg) << c.row << "," << c.col;
    EXPECT_EQ(cell.bg, c.bg) << c.row << "," << c.col;
    EXPECT_EQ(cell.bold, c.bold) << c.row << "," << c.col;
  }
  EXPECT_EQ(t.fg(2, 4), 1);
  EXPECT_EQ(t.bg(2, 4), 4);
  EXPECT_EQ(t.glyph(2, 4), U'r');
  EXPECT_EQ(t.glyph(2, 0), U' ');
  Cursor c = t.cursor();
  EXPECT_EQ(c.col, 19);
  EXPECT_TRUE(c.visible);
  EXPECT_NE(t.raw_output().find("\x1b[31;44mred on blue"), std::string::npos);
  EXPECT_NE(t.screen_dump().find(" 2|    red on blue\n"), std::string::npos) << t.screen_dump();
}

TEST(Terminal, Utf8AndWideCharactersKeepTheirColumns) {
  TerminalUnderTest t(sh("printf '\\303\\251\\342\\225\\224\\342\\225\\220\\344\\270\\255x\\033[?25l'; sleep 5"));
  ASSERT_TRUE(t.wait_for_text("x")) << t.screen_dump();
  EXPECT_EQ(t.row_text(0), "é╔═中x");
  EXPECT_EQ(t.glyph(0, 0), U'é');
  EXPECT_EQ(t.glyph(0, 1), U'╔');
  EXPECT_EQ(t.glyph(0, 3), U'中');
  EXPECT_EQ(t.glyph(0, 5), U'x');
  EXPECT_TRUE(t.wait_until([&] { return !t.cursor().visible; }));
}

TEST(Terminal, ExitCodesAndSignals) {
  struct Case {
    std::vector<std::string> argv;
    int code;
  } cases[] = {
      {sh("exit 0"), 0},
      {sh("exit 3"), 3},
      {sh("kill -TERM $$"), -SIGTERM},
      {{"/nonexistent/program"}, 127},
  };
  for (const Case& c : cases) {
    TerminalUnderTest t(c.argv);
    EXPECT_EQ(t.wait_exit(3000), c.code) << c.argv.back();
    EXPECT_FALSE(t.running());
  }
  TerminalUnderTest missing({"/nonexistent/program"});
  EXPECT_TRUE(missing.wait_for_text("cannot run /nonexistent/program")) << missing.screen_dump();

  TerminalUnderTest sleeper(sh("sleep 30"));
  EXPECT_EQ(sleeper.wait_exit(100), TerminalUnderTest::STILL_RUNNING);
  EXPECT_TRUE(sleeper.running());
  sleeper.signal(SIGTERM);
  EXPECT_EQ(sleeper.wait_exit(3000), -SIGTERM);
}

TEST(Terminal, HangingProgramIsKilledAtTheEnd) {
  pid_t pid;
  {
    TerminalUnderTest t(sh("trap '' TERM; while :; do sleep 1; done"));
    t.pump(100);
    pid = t.pid();
    ASSERT_TRUE(t.running());
  }
  EXPECT_EQ(kill(pid, 0), -1);  // reaped, not a zombie
}

TEST(Terminal, SizeEnvironmentAndDirectory) {
  ScratchDir dir;
  setenv("GONE", "set", 1);  // the test's own environment, which "GONE" removes
  TerminalUnderTest t(sh("stty size; echo \"$TERM $FOO ${GONE-unset}\"; pwd; sleep 5"),
                      {.cwd = dir.path(), .env = {"FOO=bar", "GONE"}}, {.rows = 30, .cols = 100});
  unsetenv("GONE");
  ASSERT_TRUE(t.wait_for_text(dir.path())) << t.screen_dump();
  EXPECT_EQ(t.row_text(0), "30 100");
  EXPECT_EQ(t.row_text(1), "xterm-256color bar unset");
  EXPECT_EQ(t.rows(), 30);
}

TEST(Terminal, TypedLineReachesTheProgram) {
  TerminalUnderTest t(sh("read line; echo \"got:$line\"; sleep 5"));
  t.send("hello");
  t.send(keys::ENTER);
  EXPECT_TRUE(t.wait_for_row(1, "got:hello")) << t.screen_dump();
}

TEST(Terminal, KeysSendXtermBytes) {
  struct Case {
    std::string bytes;
    std::string_view expected;
  } cases[] = {
      {keys::f(1), "\x1bOP"},          {keys::f(4), "\x1bOS"},          {keys::f(5), "\x1b[15~"},
      {keys::f(10), "\x1b[21~"},       {keys::f(12), "\x1b[24~"},       {keys::shift_f(1), "\x1b[1;2P"},
      {keys::shift_f(10), "\x1b[21;2~"}, {keys::ctrl_f(5), "\x1b[15;5~"}, {keys::alt_f(2), "\x1b[1;3Q"},
      {keys::alt('x'), "\x1bx"},       {keys::ctrl('c'), "\x03"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.bytes, c.expected);

  TerminalUnderTest t(hex_of_input(6));
  ASSERT_TRUE(t.wait_for_text(">")) << t.screen_dump();
  t.send(keys::shift_f(1));
  ASSERT_TRUE(t.wait_for_text("|")) << t.screen_dump();
  EXPECT_EQ(t.row_text(0), "> 1b 5b 31 3b 32 50|");  // nothing lost or translated on the way
}

TEST(Terminal, CursorKeysFollowTheProgramsMode) {
  TerminalUnderTest normal(hex_of_input(3));
  ASSERT_TRUE(normal.wait_for_text(">")) << normal.screen_dump();
  normal.press(Key::Up);
  ASSERT_TRUE(normal.wait_for_text("|")) << normal.screen_dump();
  EXPECT_EQ(normal.row_text(0), "> 1b 5b 41|");

  TerminalUnderTest application(hex_of_input(3, "printf '\\033[?1h'; "));
  ASSERT_TRUE(application.wait_for_text(">")) << application.screen_dump();
  application.press(Key::Up);
  ASSERT_TRUE(application.wait_for_text("|")) << application.screen_dump();
  EXPECT_EQ(application.row_text(0), "> 1b 4f 41|");
}

TEST(Terminal, AnswersTheProgramsCursorQuery) {
  TerminalUnderTest t(hex_of_input(6, "printf '\\033[5;7H\\033[6n'; "));
  ASSERT_TRUE(t.wait_for_text("|")) << t.screen_dump();
  EXPECT_EQ(t.row_text(4), "      > 1b 5b 35 3b 37 52|");  // ESC [ 5 ; 7 R
}

TEST(SerialPair, BytesBothWaysThroughTheLink) {
  SerialPair pair;
  EXPECT_EQ(std::filesystem::read_symlink(pair.path()).string(), pair.device());
  EXPECT_FALSE(pair.peer_open());
  pair.send("sent before the program came\r");  // waits in the pty for the opener

  SerialClient program(pair.path());
  EXPECT_TRUE(pair.wait_for_peer());
  EXPECT_TRUE(program.wait_for_bytes("sent before the program came\r"));
  program.send("mycall\r");
  EXPECT_TRUE(pair.wait_for_bytes("mycall\r"));
  pair.send("cmd:\x07\x1b\xb1\r\n");
  EXPECT_TRUE(program.wait_for_bytes("cmd:\x07\x1b\xb1\r\n"));  // raw both ways: no translation

  program.send("ok\rok\r");
  EXPECT_TRUE(pair.wait_for_bytes("ok\r"));
  EXPECT_TRUE(pair.wait_for_bytes("ok\r"));
  EXPECT_FALSE(pair.wait_for_bytes("ok\r", 100));  // each match is used once
  EXPECT_EQ(pair.received(), "mycall\rok\rok\r");

  program.close();
  EXPECT_TRUE(pair.read_for(100).empty());  // a hang-up is no data, and no endless loop
  EXPECT_FALSE(pair.peer_open());
}

TEST(SerialPair, PulledAdapterComesBackUnderTheSameName) {
  SerialPair pair;
  SerialClient program(pair.path());
  std::string first = pair.device();
  pair.close_master();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(pair.path())));
  EXPECT_TRUE(program.read_for(100).empty());

  pair.reopen();
  EXPECT_EQ(std::filesystem::read_symlink(pair.path()).string(), pair.device());
  SerialClient again(pair.path());
  again.send("back\r");
  EXPECT_TRUE(pair.wait_for_bytes("back\r"));
}

TEST(SerialPair, ProgramInTheTerminalReadsTheDevice) {
  SerialPair pair;
  TerminalUnderTest t(sh("exec cat < \"$COM1DEVICE\""), {.env = {"COM1DEVICE=" + pair.path()}});
  ASSERT_TRUE(pair.wait_for_peer());
  pair.send("*** CONNECTED to W1AW\r\n");
  EXPECT_TRUE(t.wait_for_row(0, "*** CONNECTED to W1AW")) << t.screen_dump();
}

TEST(ScratchDir, WritesReadsAndCleansUp) {
  std::string path;
  {
    ScratchDir dir;
    path = dir.path();
    std::string file = dir.write("pelmor.cfg", "COMMPORT 1\r\nx\n");
    EXPECT_EQ(file, path + "/pelmor.cfg");
    EXPECT_EQ(dir.read("pelmor.cfg"), "COMMPORT 1\r\nx\n");
    EXPECT_TRUE(dir.exists("pelmor.cfg"));
    EXPECT_FALSE(dir.exists("pelmor.key"));
    EXPECT_EQ(dir.read("pelmor.key"), "");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(TncSim, AnswersCommandsOnItsPty) {
  TncSim sim;
  ASSERT_FALSE(sim.path().empty());
  SerialClient line(sim.path());
  line.send("mycall\r");
  EXPECT_TRUE(line.wait_for_bytes("mycall\r\nMYCALL  N0CALL\r\ncmd:")) << line.received();
  line.send("mycall k1abc\r");
  line.send("MY\r");
  EXPECT_TRUE(line.wait_for_bytes("MYCALL  K1ABC\r\ncmd:")) << line.received();
  line.send("xyzzy\r");
  EXPECT_TRUE(line.wait_for_bytes("?EH\r\ncmd:")) << line.received();
}

TEST(TncSim, ConnectsConversesAndComesBack) {
  TncSim sim({"--mycall", "K1ABC"});
  SerialClient line(sim.path());
  line.send("connect w1aw\r");
  ASSERT_TRUE(line.wait_for_bytes("*** CONNECTED to W1AW\r\n", 5000)) << line.received();
  EXPECT_EQ(line.received().find('\a'), std::string::npos) << "our own connect rang";
  line.send("hello\r");
  EXPECT_TRUE(line.wait_for_bytes("Roger, you said: hello\r\n")) << line.received();
  line.send("\x03");
  EXPECT_TRUE(line.wait_for_bytes("cmd:")) << line.received();
  line.send("disconnect\r");
  EXPECT_TRUE(line.wait_for_bytes("*** DISCONNECTED\r\ncmd:")) << line.received();
}

TEST(TncSim, SurvivesTheTerminalClosingAndReopening) {
  TncSim sim;
  // Gone while the connect completes: what the TNC says meanwhile is lost. The
  // line is opened now and then to ask for the link state until it says
  // CONNECTED. A probe that was open when the connect came got the banner and
  // proves nothing; then the connect is made again.
  bool came_while_closed = false;
  for (int attempt = 0; attempt < 5 && !came_while_closed; ++attempt) {
    {
      SerialClient line(sim.path());
      if (attempt > 0) {
        line.send("\x03disconnect\r");
        ASSERT_TRUE(line.wait_for_bytes("*** DISCONNECTED")) << line.received();
      }
      line.send("c w1aw\r");
      ASSERT_TRUE(line.wait_for_bytes("cmd:")) << line.received();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool banner = false;
    for (bool connected = false; !connected;) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the connect never completed";
      usleep(100 * 1000);  // closed between probes, for the connect to come meanwhile
      ASSERT_TRUE(sim.process().running());
      SerialClient line(sim.path());
      line.send("\x03");
      ASSERT_TRUE(line.wait_for_bytes("cmd:")) << line.received();
      line.send("c\r");
      ASSERT_TRUE(line.wait_for_bytes("Link state is: ")) << line.received();
      ASSERT_TRUE(line.wait_for_bytes("\r\n")) << line.received();
      const std::string& got = line.received();
      connected = got.find("Link state is: CONNECTED to W1AW") != std::string::npos;
      banner |= got.find("*** CONNECTED") != std::string::npos;
      came_while_closed = connected && !banner;
    }
  }
  EXPECT_TRUE(came_while_closed);
}

TEST(TncSim, LinkRecordAndCleanExit) {
  ScratchDir dir;
  std::string link = dir.file("tnc");
  TncSim sim({"--link", link, "--record", dir.file("sent")});
  EXPECT_EQ(std::filesystem::read_symlink(link).string(), sim.path());
  SerialClient line(link);
  const std::string typed = "dayt 940305070809\rdayt\r\x03\xff\n";
  line.send(typed);
  EXPECT_TRUE(line.wait_for_bytes("DAYTIME 03/05/94 07:08:")) << line.received();
  EXPECT_EQ(dir.read("sent"), typed);  // written as it came, before the exit
  EXPECT_EQ(sim.stop(), 0);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST(TncSim, FloodsExactlyTheBytesAskedThenAnswers) {
  TncSim sim({"--flood", "200000"});
  SerialClient line(sim.path());
  ASSERT_TRUE(line.wait_for_bytes("\r\n"));
  while (line.received().size() < 200000 && !line.read_for(500).empty()) {}
  line.read_for(200);
  EXPECT_EQ(line.received().size(), 200000u);
  line.send("my\r");
  EXPECT_TRUE(line.wait_for_bytes("MYCALL  N0CALL\r\ncmd:"));
}

TEST(TncSim, ReplaysAScriptThenActsAsTheTnc) {
  ScratchDir dir;
  dir.write("script", "# sign-on\n+0 cmd:\n+300 \\a*** CONNECTED to W1AW\\r\\n\n");
  TncSim sim({"--script", dir.file("script"), "--record", dir.file("sent")});
  SerialClient line(sim.path());
  line.send("ignored\r");
  ASSERT_TRUE(line.wait_for_bytes("\r\n")) << line.received();
  EXPECT_EQ(line.received(), "cmd:\a*** CONNECTED to W1AW\r\n");
  line.send("my\r");
  EXPECT_TRUE(line.wait_for_bytes("my\r\nMYCALL  N0CALL\r\ncmd:")) << line.received();
  EXPECT_EQ(dir.read("sent"), "ignored\rmy\r");
}

TEST(TncSim, RejectsABadScript) {
  ScratchDir dir;
  dir.write("script", "+0 fine\nnot a step\n");
  Process sim({TNCSIM_BINARY, "--script", dir.file("script")});
  EXPECT_EQ(sim.wait_exit(3000), 2);
}

}  // namespace
