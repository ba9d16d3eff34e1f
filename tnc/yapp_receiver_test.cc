#include "tnc/yapp_receiver.h"

#include <gtest/gtest.h>

#include "tests/support/fake_yapp_folder.h"

namespace tnc {
namespace {

constexpr std::string_view STAMP = "5E23A1F5";

class YappReceiverTest : public ::testing::Test {
 protected:
  // Feeds a packet and gives back the answer.
  std::string in(const std::string& packet) {
    rx.input(packet, now);
    return rx.take_output();
  }
  // SI, then the header; gives back the answer to the header.
  std::string offer(std::string_view name, int64_t size, std::string_view stamp = "") {
    EXPECT_EQ(in(yapp_si()), yapp_ack(YappKind::RR));
    return in(yapp_header(name, size, stamp));
  }

  FakeYappFolder folder;
  int64_t now = 1000;
  YappReceiverOptions options;
  YappReceiver rx{folder, now, options};
};

TEST_F(YappReceiverTest, WholeFileUnderYappC) {
  EXPECT_EQ(offer("notes.txt", 5, STAMP), yapp_ack(YappKind::RT));
  EXPECT_EQ(rx.state(), YappReceiver::State::Data);
  EXPECT_EQ(folder.open_name, "notes.txt.part");
  EXPECT_EQ(in(yapp_data("hel", true)), "");
  EXPECT_EQ(rx.bytes(), 3);
  EXPECT_EQ(in(yapp_data("lo", true)), "");
  EXPECT_EQ(in(yapp_ef()), yapp_ack(YappKind::AF));
  EXPECT_EQ(folder.files.at("notes.txt"), "hello");
  EXPECT_EQ(folder.files.count("notes.txt.part"), 0u);
  EXPECT_EQ(in(yapp_et()), yapp_ack(YappKind::AT));
  EXPECT_TRUE(rx.done());
  ASSERT_EQ(rx.results().size(), 1u);
  EXPECT_EQ(rx.results()[0].end, YappEnd::Complete);
  EXPECT_TRUE(rx.results()[0].checksum);
  EXPECT_EQ(yapp_result_text(rx.results()[0]), "received notes.txt (5 bytes)");
}

TEST_F(YappReceiverTest, PlainYappWhenTheChecksumIsOff) {
  YappReceiverOptions plain;
  plain.checksum = false;
  YappReceiver r(folder, now, plain);
  r.input(yapp_si() + yapp_header("a", 2, ""), now);
  EXPECT_EQ(r.take_output(), yapp_ack(YappKind::RR) + yapp_ack(YappKind::RF));
  // Without YAPP-C a third byte is the next packet, not a checksum.
  r.input(yapp_data("ab", false) + yapp_ef() + yapp_et(), now);
  EXPECT_EQ(r.take_output(), yapp_ack(YappKind::AF) + yapp_ack(YappKind::AT));
  EXPECT_EQ(folder.files.at("a"), "ab");
  EXPECT_TRUE(r.done());
}

TEST_F(YappReceiverTest, NamesAreMadeSafe) {
  struct Case {
    std::string_view offered, kept;
  } cases[] = {
      {"../../etc/passwd", "passwd"}, {"C:\\DOS\\AUTOEXEC.BAT", "AUTOEXEC.BAT"}, {"A:README", "README"},
      {".bashrc", "bashrc"},          {"...", "yapp-file"},                      {"", "yapp-file"},
      {"dir/", "yapp-file"},          {std::string_view("a\x01\x1b[2Jb\x7f", 8), "a__[2Jb_"},
      {" .hidden ", "hidden"},
  };
  for (const Case& c : cases) EXPECT_EQ(yapp_safe_name(c.offered), c.kept) << c.offered;
  EXPECT_EQ(yapp_safe_name(std::string(300, 'n')).size(), 200u);

  EXPECT_EQ(offer(std::string("/tmp/x\x07y", 8), 1), yapp_ack(YappKind::RT));
  in(yapp_data("z", true));
  in(yapp_ef());
  EXPECT_EQ(folder.files.at("x_y"), "z");
  for (const std::string& name : folder.names_used) EXPECT_EQ(name.find('/'), std::string::npos) << name;
}

TEST_F(YappReceiverTest, AnExistingFileIsNeverOverwritten) {
  folder.files["log.txt"] = "old and longer than the new one";
  folder.files["log.txt.1"] = "older";
  folder.files["log.txt.2.part"] = "a part";
  // No date in the header: the sender does not know RE, so no resume.
  EXPECT_EQ(offer("log.txt", 3), yapp_ack(YappKind::RT));
  in(yapp_data("new", true));
  in(yapp_ef());
  EXPECT_EQ(folder.files.at("log.txt"), "old and longer than the new one");
  EXPECT_EQ(folder.files.at("log.txt.1"), "older");
  EXPECT_EQ(folder.files.at("log.txt.2.part"), "a part");
  EXPECT_EQ(folder.files.at("log.txt.3"), "new");
  EXPECT_EQ(rx.results()[0].name, "log.txt.3");
}

TEST_F(YappReceiverTest, ResumesAPartWhenTheSenderDatesItsHeader) {
  folder.files["big.bin.part"] = "01234";
  EXPECT_EQ(offer("big.bin", 10, STAMP), yapp_resume(5, true));
  in(yapp_data("56789", true));
  EXPECT_EQ(rx.bytes(), 10);
  EXPECT_EQ(in(yapp_ef()), yapp_ack(YappKind::AF));
  EXPECT_EQ(folder.files.at("big.bin"), "0123456789");
  EXPECT_EQ(rx.results()[0].resumed_from, 5);
}

TEST_F(YappReceiverTest, ResumesAShorterCopyUnderTheNameItself) {
  folder.files["big.bin"] = "012";
  EXPECT_EQ(offer("big.bin", 6, STAMP), yapp_resume(3, true));
  EXPECT_EQ(folder.files.count("big.bin"), 0u);  // it grows as the .part meanwhile
  in(yapp_data("345", true));
  in(yapp_ef());
  EXPECT_EQ(folder.files.at("big.bin"), "012345");
}

TEST_F(YappReceiverTest, NoResumeFromACopyAsLongOrWithoutTheOffer) {
  folder.files["same.bin"] = "abcdef";
  EXPECT_EQ(offer("same.bin", 6, STAMP), yapp_ack(YappKind::RT));
  EXPECT_EQ(folder.open_name, "same.bin.1.part");

  FakeYappFolder f2;
  f2.files["p.bin.part"] = "ab";
  YappReceiverOptions no_resume;
  no_resume.resume = false;
  YappReceiver r(f2, now, no_resume);
  r.input(yapp_si() + yapp_header("p.bin", 4, STAMP), now);
  EXPECT_EQ(r.take_output(), yapp_ack(YappKind::RR) + yapp_ack(YappKind::RT));
  EXPECT_EQ(f2.open_name, "p.bin.1.part");
}

TEST_F(YappReceiverTest, TheSendersCancelIsAnsweredAndThePartKept) {
  offer("c.bin", 100, STAMP);
  in(yapp_data("half", true));
  EXPECT_EQ(in(yapp_cancel("operator")), yapp_ack(YappKind::CA));
  EXPECT_TRUE(rx.done());
  EXPECT_EQ(folder.files.at("c.bin.part"), "half");
  EXPECT_TRUE(folder.open_name.empty());
  ASSERT_EQ(rx.results().size(), 1u);
  EXPECT_EQ(rx.results()[0].end, YappEnd::CancelledThere);
  EXPECT_EQ(yapp_result_text(rx.results()[0]),
            "c.bin.part kept: 4 of 100 bytes received (cancelled by the sender: operator)");
}

TEST_F(YappReceiverTest, OurCancelSendsCnAndWaitsForCa) {
  offer("c.bin", 100);
  in(yapp_data("ab", true));
  rx.cancel(now);
  EXPECT_EQ(rx.take_output(), yapp_cancel("cancelled"));
  EXPECT_EQ(rx.state(), YappReceiver::State::CancelWait);
  // Data still on its way is dropped, not written.
  EXPECT_EQ(in(yapp_data("cd", true)), "");
  EXPECT_EQ(folder.files.at("c.bin.part"), "ab");
  EXPECT_EQ(in(yapp_ack(YappKind::CA)), "");
  EXPECT_TRUE(rx.done());
  EXPECT_EQ(rx.results()[0].end, YappEnd::CancelledHere);
}

TEST_F(YappReceiverTest, CancelWaitEndsOnCnOrOnTime) {
  offer("c.bin", 100);
  rx.cancel(now);
  rx.take_output();
  EXPECT_EQ(in(yapp_cancel("")), yapp_ack(YappKind::CA));
  EXPECT_TRUE(rx.done());

  YappReceiver r(folder, now, options);
  r.input(yapp_si(), now);
  r.cancel(now);
  ASSERT_GT(r.deadline(), now);
  r.serve_timers(r.deadline() - 1);
  EXPECT_FALSE(r.done());
  r.serve_timers(r.deadline());
  EXPECT_TRUE(r.done());
}

TEST_F(YappReceiverTest, AFullDiskCancelsAndKeepsWhatWasWritten) {
  folder.room = 300;
  offer("d.bin", 1000);
  EXPECT_EQ(in(yapp_data(std::string(200, 'a'), true)), "");
  EXPECT_EQ(in(yapp_data(std::string(200, 'b'), true)), yapp_cancel("write failed: No space left on device"));
  EXPECT_EQ(folder.files.at("d.bin.part"), std::string(200, 'a') + std::string(100, 'b'));
  EXPECT_EQ(rx.results()[0].end, YappEnd::Failed);
  EXPECT_EQ(rx.results()[0].name, "d.bin.part");
  in(yapp_ack(YappKind::CA));
  EXPECT_TRUE(rx.done());
}

TEST_F(YappReceiverTest, AFileThatCannotBeMadeIsRefused) {
  folder.refuse_open = true;
  EXPECT_EQ(offer("e.bin", 10), yapp_not_ready("cannot make e.bin.part: Permission denied"));
  EXPECT_TRUE(rx.done());
  EXPECT_EQ(rx.results()[0].end, YappEnd::Refused);
  EXPECT_EQ(in(yapp_si()), "");  // done: nothing more is answered
}

TEST_F(YappReceiverTest, BadPacketsCancel) {
  struct Case {
    std::string after_header;
    std::string answer;
  } cases[] = {
      {yapp_data("abc", false) + "\x02", yapp_cancel("a data packet's checksum was wrong")},
      {yapp_data(std::string(11, 'x'), true), yapp_cancel("more data than the header's size")},
      {yapp_ack(YappKind::RR), yapp_cancel("RR out of turn")},
      {yapp_header("again", 1, ""), yapp_cancel("HD out of turn")},
  };
  for (const Case& c : cases) {
    FakeYappFolder f;
    YappReceiver r(f, now, options);
    r.input(yapp_si() + yapp_header("f", 10, ""), now);
    r.take_output();
    r.input(c.after_header, now);
    EXPECT_EQ(r.take_output(), c.answer);
    EXPECT_EQ(r.state(), YappReceiver::State::CancelWait);
    // Never more than the header's size on the disk.
    EXPECT_LE(f.files.at("f.part").size(), 10u);
  }
  EXPECT_EQ(offer("x", 1), yapp_ack(YappKind::RT));
  EXPECT_EQ(in(std::string(1, '\x7e')), yapp_cancel("?? out of turn"));
}

TEST_F(YappReceiverTest, SilenceAndALostLinkKeepThePart) {
  offer("s.bin", 10);
  in(yapp_data("abc", true));
  rx.serve_timers(now + options.timeout_ms - 1);
  EXPECT_EQ(rx.take_output(), "");
  rx.serve_timers(now + options.timeout_ms);
  EXPECT_EQ(rx.take_output(), yapp_cancel("no answer from the sender"));
  EXPECT_EQ(folder.files.at("s.bin.part"), "abc");

  FakeYappFolder f;
  YappReceiver r(f, now, options);
  r.input(yapp_si() + yapp_header("l.bin", 10, "") + yapp_data("ab", true), now);
  r.link_lost(now);
  EXPECT_TRUE(r.done());
  EXPECT_EQ(r.deadline(), -1);
  EXPECT_EQ(f.files.at("l.bin.part"), "ab");
  EXPECT_EQ(yapp_result_text(r.results()[0]), "l.bin.part kept: 2 of 10 bytes received (the link was lost)");
}

TEST_F(YappReceiverTest, ARepeatedSiIsAnsweredAgainAndSeveralFilesFollow) {
  EXPECT_EQ(in(yapp_si()), yapp_ack(YappKind::RR));
  EXPECT_EQ(in(yapp_si()), yapp_ack(YappKind::RR));
  EXPECT_EQ(in(yapp_header("one", 1, "")), yapp_ack(YappKind::RT));
  in(yapp_data("1", true));
  EXPECT_EQ(in(yapp_ef()), yapp_ack(YappKind::AF));
  EXPECT_EQ(in(yapp_header("two", 0, "")), yapp_ack(YappKind::RT));
  EXPECT_EQ(in(yapp_ef()), yapp_ack(YappKind::AF));
  EXPECT_EQ(in(yapp_et()), yapp_ack(YappKind::AT));
  ASSERT_EQ(rx.results().size(), 2u);
  EXPECT_EQ(folder.files.at("two"), "");
  EXPECT_EQ(rx.results()[1].end, YappEnd::Complete);
}

TEST_F(YappReceiverTest, AFileEndedEarlyStaysAPart) {
  offer("short", 10);
  in(yapp_data("abc", true));
  EXPECT_EQ(in(yapp_ef()), yapp_ack(YappKind::AF));
  EXPECT_EQ(folder.files.at("short.part"), "abc");
  EXPECT_EQ(rx.results()[0].end, YappEnd::Failed);
  EXPECT_EQ(yapp_result_text(rx.results()[0]),
            "short.part kept: 3 of 10 bytes received (the sender ended the file early)");
}

}  // namespace
}  // namespace tnc
