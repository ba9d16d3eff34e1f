// The serial line as the TNC sees it: exact bytes for typed lines, Ctrl-Break
// and the command files; the start-up failure report; a port that goes away
// during the session and comes back.
#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/pelmor_session.h"

namespace {

constexpr std::string_view NO_FIFO = "16550AN / 16550AFN not detected....FIFO NOT enabled.";
constexpr std::string_view LIGHT_SHADE = "\u2591";  // CP437 0xB0
constexpr std::string_view DARK_SHADE = "\u2593";   // CP437 0xB2

// The first row holding text, -1 when none does.
int row_of(TerminalUnderTest& t, std::string_view text) {
  for (int r = 0; r < t.rows(); ++r)
    if (t.row_text(r).find(text) != std::string::npos) return r;
  return -1;
}

size_t count_of(std::string_view haystack, std::string_view needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, at + needle.size()))
    ++n;
  return n;
}

// utime + stime of a process, in clock ticks.
long cpu_ticks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name may hold blanks; the fields count from after its ")".
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime + stime;
}

// Once the program has ended, all it ever wrote to the line is waiting there.
void read_rest(ByteLink& line) {
  while (!line.read_for(0).empty()) {
  }
}

TEST(SerialLink, TypedLinesAndCtrlBreakReachTheTncExactlyAndNothingFollowsTheExit) {
  PelmorSession s;
  ASSERT_TRUE(s.start_session());
  // A pty has no UART: neither FIFO line.
  EXPECT_EQ(s.t().raw_output().find(NO_FIFO), std::string::npos);
  EXPECT_EQ(s.t().raw_output().find("16550 FIFO enabled!"), std::string::npos);
  s.t().send("conn W1AW\r");
  ASSERT_TRUE(s.tnc.wait_for_bytes("conn W1AW\r"));
  EXPECT_EQ(s.tnc.received(), "conn W1AW\r") << "nothing is sent at start-up without INITFILE";
  s.t().send("\r");
  ASSERT_TRUE(s.tnc.wait_for_bytes("\r"));
  s.t().signal(SIGINT);
  ASSERT_TRUE(s.tnc.wait_for_bytes("\x03"));
  s.t().send("z\r");  // a later line: one break, one 0x03
  ASSERT_TRUE(s.tnc.wait_for_bytes("z\r"));
  EXPECT_EQ(s.tnc.received(), "conn W1AW\r\r\x03z\r");
  EXPECT_TRUE(s.t().running()) << "SIGINT is Ctrl-Break, not the end";

  EXPECT_EQ(s.exit_program(), 0);
  read_rest(s.tnc);
  EXPECT_EQ(s.tnc.received(), "conn W1AW\r\r\x03z\r");
}

// What a command file puts on the line: comments and empty lines dropped, a
// trailing backslash turned into Ctrl-V, every line ended by one CR.
TEST(SerialLink, StartupFileAtStartAndExitFileAtExitWithTheirLinesRewritten) {
  PelmorSession s;
  s.dir.write("init.mac", "# set up the TNC\r\nmycall N0CALL\r\n\r\nbtext hello\\\nthere\n #not a comment\n");
  s.dir.write("exit.mac", "#bye\nmonitor off\n\n\\\n");
  ASSERT_TRUE(s.start_session({.config = "INITFILE init.mac\nEXITFILE exit.mac\n"}));
  const std::string init = "mycall N0CALL\rbtext hello\x16\rthere\r #not a comment\r";
  ASSERT_TRUE(s.tnc.wait_for_bytes(init)) << s.tnc.received();
  s.t().send("z\r");  // typed after the file: what came before it is the whole file
  ASSERT_TRUE(s.tnc.wait_for_bytes("z\r"));
  EXPECT_EQ(s.tnc.received(), init + "z\r");

  EXPECT_EQ(s.exit_program(), 0);
  EXPECT_TRUE(s.tnc.wait_for_bytes("monitor off\r\x16\r"));
  read_rest(s.tnc);
  EXPECT_EQ(s.tnc.received(), init + "z\r" + "monitor off\r\x16\r");
  EXPECT_TRUE(s.t().wait_for_text("Thank you for using Pelmor."));
  EXPECT_NE(s.t().raw_output().find("sending final exit commands to TNC....please wait.\r\n"), std::string::npos);
}

// The TNC holds the line: output on the program's pty is stopped (as CTS low
// would stop a UART), so the exit file waits in the transmit queue and the exit
// wait shows its bar. It ends when the line flows again (every byte arrives),
// on ESC, or when the adapter is pulled.
TEST(SerialLink, ExitWaitShowsTheBarWhileTheLineIsHeldAndEndsWhenTheQueueIsGone) {
  if (geteuid() != 0) GTEST_SKIP() << "stopping the line needs the device the program holds exclusively: root only";
  enum class End { FLOWS, ESC, PULLED };
  std::string file, expected;
  for (int i = 0; i < 50; ++i) {
    std::string line = "btext line " + std::to_string(i) + " of the exit file";
    file += line + "\n";
    expected += line + "\r";
  }
  std::string bar = "Working....  |";
  for (int i = 0; i < 20; ++i) bar += LIGHT_SHADE;
  bar += "|" + std::string(21, '\b');

  for (End end : {End::FLOWS, End::ESC, End::PULLED}) {
    SCOPED_TRACE(static_cast<int>(end));
    PelmorSession s;
    s.dir.write("exit.mac", file);
    ASSERT_TRUE(s.start_session({.config = "EXITFILE exit.mac\n"}));
    int line = open(s.tnc.device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(line, 0);
    ASSERT_EQ(tcflow(line, TCOOFF), 0);
    s.t().send(keys::alt('x'));
    ASSERT_TRUE(s.t().wait_for_text("Do you REALLY want to do exit now? [Y/n]"));
    s.t().send("y");
    ASSERT_TRUE(s.t().wait_until([&] { return s.t().raw_output().find(bar) != std::string::npos; }, 5000))
        << s.t().screen_dump();
    EXPECT_TRUE(s.t().wait_for_text("Press ESC to abort and exit program immediately....."));
    EXPECT_EQ(s.t().raw_output().find("WARNING"), std::string::npos) << "a pty's modem lines are always up";
    s.t().pump(300);
    EXPECT_TRUE(s.t().running()) << "the wait lasts while the line is held";
    EXPECT_EQ(s.tnc.read_for(0), "");

    switch (end) {
      case End::FLOWS:
        tcflow(line, TCOON);
        EXPECT_TRUE(s.tnc.wait_for_bytes(expected)) << s.tnc.received();
        break;
      case End::ESC:
        s.t().send(keys::ESC);
        break;
      case End::PULLED:
        s.tnc.close_master();
        break;
    }
    close(line);
    EXPECT_EQ(s.t().wait_exit(5000), 0);
    EXPECT_TRUE(s.t().wait_for_text("Thank you for using Pelmor."));
    if (end == End::FLOWS) {
      // At most one cell a pass: a queue that empties at once leaves the rest grey.
      const std::string& out = s.t().raw_output();
      size_t cells = count_of(out.substr(out.find(bar)), DARK_SHADE);
      EXPECT_GE(cells, 1u);
      EXPECT_LE(cells, 20u);
    }
    // After ESC what was still queued went with the port.
    read_rest(s.tnc);
    EXPECT_EQ(s.tnc.received(), end == End::FLOWS ? expected : "");
  }
}

struct FailureCase {
  const char* name;
  std::string config;  // "@/name": that name in the scratch dir
  std::string port_line;
  std::string reason;
  std::string detail;  // after the device path and ": "; empty: no such line
};

// The port cannot be opened: farewell box, the port and speed, the reason, and
// the device with the system's words; the exit code says it failed.
TEST(SerialLink, StartupFailureReportsThePortTheReasonAndTheDeviceAndEndsWithOne) {
  const FailureCase cases[] = {
      {"missing COM1", "COM1DEVICE @/missing-tty\n", "COM1 at 9600 bps", "Cannot access device",
       "No such file or directory"},
      {"missing COM2", "COMMPORT 2\nPORTSPEED 4800\nCOM2DEVICE @/missing-tty\n", "COM2 at 4800 bps",
       "Cannot access device", "No such file or directory"},
      {"not a tty", "COM1DEVICE @/pelmor.cfg\n", "COM1 at 9600 bps", "Cannot access device",
       "Inappropriate ioctl for device"},
      {"bad speed", "PORTSPEED -5\n", "COM1 at -5 bps", "Invalid comm parameter:  baud", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PelmorSession s;
    std::string config = c.config;
    std::string device;
    if (size_t at = config.find('@'); at != std::string::npos) {
      size_t end = config.find('\n', at);
      device = s.dir.path() + config.substr(at + 1, end - at - 1);
      config.replace(at, end - at, device);
    }
    s.start({.config = config});
    EXPECT_EQ(s.t().wait_exit(5000), 1);
    int farewell = row_of(s.t(), "Thank you for using Pelmor.");
    int row = row_of(s.t(), "Error opening comm port:  ");
    ASSERT_GE(row, 0) << s.t().screen_dump();
    EXPECT_GT(row, farewell) << s.t().screen_dump();
    EXPECT_EQ(s.t().row_text(row), "Error opening comm port:  " + c.port_line);
    EXPECT_EQ(s.t().row_text(row + 1), c.reason);
    EXPECT_EQ(s.t().row_text(row + 2), c.detail.empty() ? "" : device + ": " + c.detail);
    EXPECT_EQ(s.tnc.received(), "");
  }
}

// A device someone else holds: a program that locks it, or a second Pelmor.
TEST(SerialLink, DeviceInUseIsReportedAsBusy) {
  for (bool other_pelmor : {false, true}) {
    SCOPED_TRACE(other_pelmor ? "held by another Pelmor" : "locked by another program");
    PelmorSession holder;
    int fd = -1;
    if (other_pelmor) {
      ASSERT_TRUE(holder.start_session());
    } else {
      fd = open(holder.tnc.device().c_str(), O_RDWR | O_NOCTTY);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    }
    PelmorSession s;
    s.start({.config = "COM1DEVICE " + holder.tnc.path() + "\n"});
    EXPECT_EQ(s.t().wait_exit(5000), 1);
    int row = row_of(s.t(), "Error opening comm port:  ");
    ASSERT_GE(row, 0) << s.t().screen_dump();
    EXPECT_EQ(s.t().row_text(row), "Error opening comm port:  COM1 at 9600 bps");
    EXPECT_EQ(s.t().row_text(row + 1), "Cannot access device");
    // Named as the lock tells: this test's own process, or the other Pelmor.
    const std::string holder_pid = std::to_string(other_pelmor ? holder.t().pid() : getpid());
    // The console breaks the line at a blank before the 80th column.
    std::string said = s.t().row_text(row + 2) + " " + s.t().row_text(row + 3);
    EXPECT_EQ(said, holder.tnc.path() + ": Device or resource busy: in use by another program (" +
                        (other_pelmor ? "pelmor" : "e2e_tests") + ", pid " + holder_pid + ")")
        << s.t().screen_dump();
    if (fd >= 0) close(fd);
    if (other_pelmor) {
      // The holder is not disturbed by the failed attempt.
      holder.t().send("still here\r");
      EXPECT_TRUE(holder.tnc.wait_for_bytes("still here\r"));
      EXPECT_EQ(holder.exit_program(), 0);
    }
  }
}

TEST(SerialLink, PortPulledDuringTheSessionIsReportedAndReopenedWhenItComesBack) {
  PelmorSession s;
  ASSERT_TRUE(s.start_session({.config = "PORTSPEED 4800\n"}));
  s.tnc.send("cmd:");
  ASSERT_TRUE(s.t().wait_for_row(0, "cmd:"));

  s.tnc.close_master();
  const std::string gone = "COM1 (" + s.tnc.path() + ") is gone:";
  ASSERT_TRUE(s.t().wait_for_text(gone, 5000)) << s.t().screen_dump();
  int row = row_of(s.t(), gone);
  std::string reason = s.t().row_text(row + 1);
  EXPECT_TRUE(reason.find("Input/output error") != std::string::npos ||
              reason.find("end of file") != std::string::npos)
      << s.t().screen_dump();
  EXPECT_TRUE(s.t().wait_for_text("It will be reopened when it comes back."));
  // The notice closes by itself and the session runs on.
  ASSERT_TRUE(s.t().wait_until([&] { return row_of(s.t(), gone) < 0; }, 8000)) << s.t().screen_dump();
  EXPECT_TRUE(s.t().running());

  // Idle without a port: no busy loop.
  long before = cpu_ticks(s.t().pid());
  s.t().pump(2000);
  long used = cpu_ticks(s.t().pid()) - before;
  EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 2) << "ticks used in 2 s with the port gone";

  // The clock still runs and keys still work; typed text is not lost silently.
  std::string status = s.t().row_text(20);
  EXPECT_TRUE(s.t().wait_until([&] { return s.t().row_text(20) != status; }, 3000)) << "the clock stands";
  s.t().send("lost words\r");
  EXPECT_TRUE(s.t().wait_for_text("nothing was sent to the TNC.", 3000)) << s.t().screen_dump();
  EXPECT_TRUE(s.t().wait_for_text(gone));
  ASSERT_TRUE(s.t().wait_until([&] { return row_of(s.t(), "nothing was sent") < 0; }, 8000));

  s.tnc.reopen();
  EXPECT_TRUE(s.t().wait_for_text("COM1 (" + s.tnc.path() + ") is back.", 5000)) << s.t().screen_dump();
  ASSERT_TRUE(s.tnc.wait_for_peer());
  ASSERT_TRUE(s.t().wait_until([&] { return row_of(s.t(), "is back.") < 0; }, 8000));
  // The same settings on the new device (only root may look past the exclusive open).
  int fd = open(s.tnc.device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (geteuid() == 0) {
    EXPECT_GE(fd, 0);
  }
  if (fd >= 0) {
    termios tio{};
    ASSERT_EQ(tcgetattr(fd, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B4800);
    EXPECT_TRUE(tio.c_cflag & CRTSCTS);
    EXPECT_EQ(tio.c_cflag & CSIZE, CS8);
    close(fd);
  }
  s.t().send("hello again\r");
  EXPECT_TRUE(s.tnc.wait_for_bytes("hello again\r")) << s.tnc.received();
  EXPECT_EQ(s.tnc.received().find("lost words"), std::string::npos);
  s.tnc.send("cmd:again");
  EXPECT_TRUE(s.t().wait_for_text("cmd:again"));
  EXPECT_EQ(s.exit_program(), 0);
}

}  // namespace

namespace {
// A command file that is no file to send (a device that never ends) is left
// alone, as one that cannot be opened.
TEST(CommandFiles, AStartupFileThatNeverEndsIsNotSent) {
  PelmorSession s;
  ASSERT_TRUE(s.start_session({.config = "INITFILE /dev/zero\n"}));
  EXPECT_EQ(s.tnc.read_for(300), "");
  EXPECT_EQ(s.exit_program(), 0);
}

// A file far larger than the queues, the line held by the TNC: the file cannot
// go out, yet SIGTERM ends the program in order at once, and ESC at exit leaves.
TEST(CommandFiles, AFileTheTncHoldsBackStillLetsTheProgramEnd) {
  if (geteuid() != 0) GTEST_SKIP() << "stopping the line needs the device the program holds exclusively: root only";
  std::string big;
  for (int i = 0; i < 4000; ++i) big += "btext line " + std::to_string(i) + " of a file larger than every queue\n";
  enum class When { STARTUP_SIGTERM, EXIT_ESC };
  for (When when : {When::STARTUP_SIGTERM, When::EXIT_ESC}) {
    SCOPED_TRACE(static_cast<int>(when));
    PelmorSession s;
    s.dir.write("big.mac", big);
    s.start({.config = when == When::STARTUP_SIGTERM ? "INITFILE big.mac\n" : "EXITFILE big.mac\n"});
    ASSERT_TRUE(s.t().wait_for_text("Press any key to begin.....", 5000)) << s.t().screen_dump();
    int line = open(s.tnc.device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(line, 0);
    ASSERT_EQ(tcflow(line, TCOOFF), 0);
    s.t().send(" ");
    if (when == When::STARTUP_SIGTERM) {
      // The file fills the queues and waits: the hint says so once the TNC has
      // taken nothing for a while.
      ASSERT_TRUE(s.t().wait_for_text("The TNC has taken nothing for 10 seconds.", 30000)) << s.t().screen_dump();
      ASSERT_TRUE(s.t().running());
      kill(s.t().pid(), SIGTERM);
      EXPECT_EQ(s.t().wait_exit(5000), 128 + SIGTERM);
    } else {
      ASSERT_TRUE(s.t().wait_for_row(20, "Pelmor Version 1.0", 3000));
      s.t().send(keys::alt('x'));
      ASSERT_TRUE(s.t().wait_for_text("Do you REALLY want to do exit now? [Y/n]"));
      s.t().send("y");
      ASSERT_TRUE(s.t().wait_for_text("The TNC has taken nothing for 10 seconds.", 30000)) << s.t().screen_dump();
      ASSERT_TRUE(s.t().running()) << "the file waits for the line";
      s.t().send(keys::ESC);
      EXPECT_EQ(s.t().wait_exit(5000), 0);
      EXPECT_TRUE(s.t().wait_for_text("Thank you for using Pelmor."));
    }
    close(line);
    EXPECT_FALSE(s.tnc.peer_open());
  }
}
}  // namespace
