#include "tnc/yapp_sender.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/fake_yapp_folder.h"
#include "tnc/yapp_receiver.h"

namespace tnc {
namespace {

constexpr size_t ROOM = 100000;

std::vector<YappPacket> packets(const std::string& wire, bool checksum) {
  YappDecoder d;
  d.set_checksum(checksum);
  d.feed(wire);
  std::vector<YappPacket> out;
  for (YappPacket p; d.take(&p);) out.push_back(p);
  return out;
}

class YappSenderTest : public ::testing::Test {
 protected:
  std::string in(const std::string& packet, size_t room = ROOM) {
    tx.input(packet, now);
    return tx.take_output(room, now);
  }

  int64_t now = 5000;
  FakeYappSource source{"0123456789"};
  YappSenderOptions options;
  YappSender tx{source, "ten.txt", 10, "5E23A1F5", now, options};
};

TEST_F(YappSenderTest, WholeFileUnderYappC) {
  EXPECT_EQ(tx.take_output(ROOM, now), yapp_si());
  EXPECT_EQ(in(yapp_ack(YappKind::RR)), yapp_header("ten.txt", 10, "5E23A1F5"));
  EXPECT_EQ(tx.state(), YappSender::State::Header);
  EXPECT_EQ(in(yapp_ack(YappKind::RT)), yapp_data("0123456789", true) + yapp_ef());
  EXPECT_EQ(tx.state(), YappSender::State::EndOfFile);
  EXPECT_EQ(in(yapp_ack(YappKind::AF)), yapp_et());
  EXPECT_EQ(in(yapp_ack(YappKind::AT)), "");
  EXPECT_TRUE(tx.done());
  EXPECT_EQ(tx.result().end, YappEnd::Complete);
  EXPECT_TRUE(tx.result().checksum);
  EXPECT_EQ(yapp_result_text(tx.result()), "sent ten.txt (10 bytes)");
}

TEST_F(YappSenderTest, DataPacketsFillPaclenAndWaitForRoom) {
  std::string content(1000, 'q');
  FakeYappSource src(content);
  for (bool checksum : {false, true}) {
    YappSenderOptions o;
    o.paclen = 128;
    YappSender s(src, "q", 1000, "", now, o);
    s.input(yapp_ack(YappKind::RR) + yapp_ack(checksum ? YappKind::RT : YappKind::RF), now);
    std::string first = s.take_output(300, now);
    // SI and HD went first, then two whole data packets of one I frame each.
    std::vector<YappPacket> got = packets(first, checksum);
    ASSERT_EQ(got.size(), 4u) << checksum;
    EXPECT_EQ(got[2].data.size(), checksum ? 125u : 126u);
    EXPECT_LE(first.size(), 300u);
    EXPECT_EQ(s.take_output(127, now), "");  // no room for one more whole packet
    EXPECT_EQ(s.take_output(128, now).size(), 128u);
    std::string rest = s.take_output(ROOM, now);
    EXPECT_EQ(rest.substr(rest.size() - 2), yapp_ef());
    EXPECT_EQ(s.bytes(), 1000);
  }
  // A PACLEN over 258 still makes packets of 256.
  YappSenderOptions big;
  big.paclen = 400;
  YappSender s(src, "q", 1000, "", now, big);
  s.input(yapp_ack(YappKind::RR) + yapp_ack(YappKind::RF), now);
  EXPECT_EQ(packets(s.take_output(ROOM, now), false)[2].data.size(), 256u);
}

TEST_F(YappSenderTest, ResumeStartsAtTheReceiversSize) {
  tx.take_output(ROOM, now);
  in(yapp_ack(YappKind::RR));
  EXPECT_EQ(in(yapp_resume(4, true)), yapp_data("456789", true) + yapp_ef());
  EXPECT_EQ(source.lowest_read, 4);
  EXPECT_EQ(tx.result().resumed_from, 4);

  YappSender s(source, "ten.txt", 10, "", now, options);
  s.input(yapp_ack(YappKind::RR) + yapp_resume(6, false), now);
  EXPECT_EQ(s.take_output(ROOM, now), yapp_si() + yapp_header("ten.txt", 10, "") + yapp_data("6789", false) + yapp_ef());

  // All of it there already: only EF.
  YappSender all(source, "ten.txt", 10, "", now, options);
  all.input(yapp_ack(YappKind::RR) + yapp_resume(10, false), now);
  EXPECT_EQ(all.take_output(ROOM, now), yapp_si() + yapp_header("ten.txt", 10, "") + yapp_ef());
}

TEST_F(YappSenderTest, AnswersOutOfTurnAndRefusals) {
  struct Case {
    std::string answers;  // after SI
    std::string out;      // after SI
    YappEnd end;
    YappSender::State state;
  } cases[] = {
      {yapp_not_ready("disk full"), "", YappEnd::Refused, YappSender::State::Done},
      {yapp_ack(YappKind::RR) + yapp_not_ready(""), yapp_header("ten.txt", 10, ""), YappEnd::Refused,
       YappSender::State::Done},
      {yapp_ack(YappKind::RR) + yapp_resume(11, false), yapp_header("ten.txt", 10, "") +
       yapp_cancel("a resume beyond the file's end"), YappEnd::Failed, YappSender::State::CancelWait},
      {yapp_ack(YappKind::AF), yapp_cancel("AF out of turn"), YappEnd::Failed, YappSender::State::CancelWait},
      {yapp_cancel("no thanks"), yapp_ack(YappKind::CA), YappEnd::CancelledThere, YappSender::State::Done},
      // Without a header: RF to SI takes the data at once.
      {yapp_ack(YappKind::RF), yapp_data("0123456789", false) + yapp_ef(), YappEnd::Failed,
       YappSender::State::EndOfFile},
  };
  for (const Case& c : cases) {
    YappSender s(source, "ten.txt", 10, "", now, options);
    EXPECT_EQ(s.take_output(ROOM, now), yapp_si());
    s.input(c.answers, now);
    EXPECT_EQ(s.take_output(ROOM, now), c.out);
    EXPECT_EQ(s.state(), c.state);
    if (s.done()) {
      EXPECT_EQ(s.result().end, c.end);
    }
  }
  YappSender s(source, "ten.txt", 10, "", now, options);
  s.input(yapp_not_ready("disk full"), now);
  EXPECT_EQ(yapp_result_text(s.result()), "sending ten.txt stopped after 0 of 10 bytes (disk full)");
}

TEST_F(YappSenderTest, SiIsRepeatedThenGivenUp) {
  EXPECT_EQ(tx.take_output(ROOM, now), yapp_si());
  for (int i = 1; i < options.init_tries; ++i) {
    tx.serve_timers(tx.deadline() - 1);
    EXPECT_EQ(tx.take_output(ROOM, now), "");
    tx.serve_timers(tx.deadline());
    EXPECT_EQ(tx.take_output(ROOM, now), yapp_si()) << i;
  }
  tx.serve_timers(tx.deadline());
  EXPECT_EQ(tx.take_output(ROOM, now), yapp_cancel("no answer to SI"));
  tx.serve_timers(tx.deadline());
  EXPECT_TRUE(tx.done());
  EXPECT_EQ(tx.result().end, YappEnd::Failed);
}

TEST_F(YappSenderTest, TheWaitForAnAnswerStartsWhenTheLinkHasDeliveredIt) {
  tx.take_output(ROOM, now);
  in(yapp_ack(YappKind::RR));
  int64_t due = tx.deadline();
  tx.link_holding(due - 10);
  EXPECT_EQ(tx.deadline(), due - 10 + options.timeout_ms);
  tx.serve_timers(due);
  EXPECT_EQ(tx.take_output(ROOM, due), "");
  tx.serve_timers(tx.deadline());
  EXPECT_EQ(tx.take_output(ROOM, due), yapp_cancel("no answer from the receiver"));
}

TEST_F(YappSenderTest, CancelFromHereWaitsForCa) {
  tx.take_output(ROOM, now);
  in(yapp_ack(YappKind::RR));
  in(yapp_ack(YappKind::RF), 0);
  tx.cancel(now);
  EXPECT_EQ(tx.take_output(ROOM, now), yapp_cancel("cancelled"));
  EXPECT_FALSE(tx.done());
  EXPECT_EQ(in(yapp_ack(YappKind::CA)), "");
  EXPECT_TRUE(tx.done());
  EXPECT_EQ(tx.result().end, YappEnd::CancelledHere);
}

TEST_F(YappSenderTest, AReadThatFailsCancels) {
  source.fail_at = 0;
  tx.take_output(ROOM, now);
  in(yapp_ack(YappKind::RR));
  EXPECT_EQ(in(yapp_ack(YappKind::RF)), yapp_cancel("cannot read the file: Input/output error"));
}

TEST_F(YappSenderTest, EndOfTransferEndsOnAnyAnswerOrTimeOrALostLink) {
  tx.input(yapp_ack(YappKind::RR) + yapp_ack(YappKind::RF), now);
  tx.take_output(ROOM, now);
  tx.input(yapp_ack(YappKind::AF), now);
  tx.link_lost(now);
  EXPECT_EQ(tx.result().end, YappEnd::Complete);

  YappSender s(source, "ten.txt", 10, "", now, options);
  s.input(yapp_ack(YappKind::RR) + yapp_ack(YappKind::RF), now);
  s.take_output(ROOM, now);
  s.link_lost(now);
  EXPECT_EQ(s.result().end, YappEnd::LinkLost);
  EXPECT_EQ(s.deadline(), -1);
}

// The two ends joined by a link that delivers in pieces of any size.
struct Exchange {
  FakeYappFolder folder;
  FakeYappSource source;
  std::mt19937 random{7};
  int64_t now = 0;
  std::string trace;  // each packet's name, ">" ours, "<" theirs

  explicit Exchange(std::string content) : source(std::move(content)) {}

  static void note(std::string& trace, const std::string& wire, bool checksum, char dir) {
    for (const YappPacket& p : packets(wire, checksum)) trace += std::string(1, dir) + std::string(yapp_kind_name(p.kind)) + " ";
  }

  // Runs until both are done or the sender has handed over cut_at bytes.
  void run(YappSender& tx, YappReceiver& rx, int64_t cut_at = -1) {
    std::string to_rx, to_tx;
    for (int round = 0; round < 100000 && !(tx.done() && rx.done()); ++round) {
      now += 10;
      std::string out = tx.take_output(1024, now);
      to_rx += out;
      to_tx += rx.take_output();
      if (cut_at >= 0 && tx.bytes() >= cut_at) {
        tx.link_lost(now);
        rx.input(to_rx.substr(0, to_rx.size() / 2), now);
        rx.link_lost(now);
        return;
      }
      size_t n = std::min(to_rx.size(), static_cast<size_t>(random() % 700));
      rx.input(to_rx.substr(0, n), now);
      to_rx.erase(0, n);
      size_t m = std::min(to_tx.size(), static_cast<size_t>(random() % 5));
      tx.input(to_tx.substr(0, m), now);
      to_tx.erase(0, m);
      tx.serve_timers(now);
      rx.serve_timers(now);
    }
  }
};

std::string every_byte(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return s;
}

TEST(YappExchange, FilesOfEverySizeArriveWholeWithAndWithoutTheChecksum) {
  for (size_t size : {0u, 1u, 255u, 256u, 257u, 100000u}) {
    for (bool checksum : {false, true}) {
      std::string content = every_byte(size);
      Exchange x(content);
      YappSenderOptions so;
      so.paclen = 256;
      YappSender tx(x.source, "dir/file.bin", static_cast<int64_t>(size), "5E23A1F5", 0, so);
      YappReceiverOptions ro;
      ro.checksum = checksum;
      YappReceiver rx(x.folder, 0, ro);
      x.run(tx, rx);
      ASSERT_TRUE(tx.done() && rx.done()) << size;
      EXPECT_EQ(tx.result().end, YappEnd::Complete) << size << tx.result().reason;
      EXPECT_EQ(tx.result().checksum, checksum);
      ASSERT_EQ(rx.results().size(), 1u);
      EXPECT_EQ(rx.results()[0].end, YappEnd::Complete) << size;
      ASSERT_EQ(x.folder.files.count("file.bin"), 1u) << size;
      EXPECT_TRUE(x.folder.files.at("file.bin") == content) << size;
      EXPECT_EQ(x.folder.files.size(), 1u);
    }
  }
  std::string seen = every_byte(100000);
  for (int b = 0; b < 256; ++b) EXPECT_NE(seen.find(static_cast<char>(b)), std::string::npos) << b;
}

TEST(YappExchange, TheSequenceOfPackets) {
  Exchange x(every_byte(300));
  YappSenderOptions so;
  so.paclen = 128;
  YappSender tx(x.source, "f", 300, "5E23A1F5", 0, so);
  YappReceiver rx(x.folder, 0);
  std::string trace;
  std::string a = tx.take_output(ROOM, 0);
  Exchange::note(trace, a, false, '>');
  for (int i = 0; i < 10 && !tx.done(); ++i) {
    rx.input(a, 0);
    std::string b = rx.take_output();
    Exchange::note(trace, b, false, '<');
    tx.input(b, 0);
    a = tx.take_output(ROOM, 0);
    Exchange::note(trace, a, true, '>');
  }
  EXPECT_EQ(trace, ">SI <RR >HD <RT >DT >DT >DT >EF <AF >ET <AT ");
}

TEST(YappExchange, ResumeAfterTheLinkWasCutAtHalf) {
  std::string content = every_byte(20000);
  Exchange x(content);
  {
    YappSender tx(x.source, "big.bin", 20000, "5E23A1F5", 0);
    YappReceiver rx(x.folder, 0);
    x.run(tx, rx, 10000);
    EXPECT_EQ(tx.result().end, YappEnd::LinkLost);
    ASSERT_EQ(rx.results().size(), 1u);
    EXPECT_EQ(rx.results()[0].end, YappEnd::LinkLost);
  }
  ASSERT_EQ(x.folder.files.count("big.bin.part"), 1u);
  size_t have = x.folder.files.at("big.bin.part").size();
  EXPECT_GT(have, 0u);
  EXPECT_LT(have, 20000u);
  EXPECT_EQ(x.folder.files.at("big.bin.part"), content.substr(0, have));

  YappSender tx(x.source, "big.bin", 20000, "5E23A1F5", x.now);
  YappReceiver rx(x.folder, x.now);
  x.run(tx, rx);
  EXPECT_EQ(tx.result().end, YappEnd::Complete);
  EXPECT_EQ(tx.result().resumed_from, static_cast<int64_t>(have));
  EXPECT_EQ(rx.results()[0].resumed_from, static_cast<int64_t>(have));
  EXPECT_TRUE(x.folder.files.at("big.bin") == content);
  EXPECT_EQ(x.folder.files.count("big.bin.part"), 0u);
}

TEST(YappExchange, CancelFromEitherEnd) {
  for (bool from_sender : {true, false}) {
    Exchange x(every_byte(5000));
    YappSender tx(x.source, "c.bin", 5000, "", 0);
    YappReceiver rx(x.folder, 0);
    std::string to_rx, to_tx;
    bool cancelled = false;
    for (int i = 0; i < 1000 && !(tx.done() && rx.done()); ++i) {
      to_rx += tx.take_output(300, i);
      to_tx += rx.take_output();
      if (!cancelled && tx.bytes() >= 2000) {
        cancelled = true;
        if (from_sender) tx.cancel(i);
        else rx.cancel(i);
      }
      rx.input(std::exchange(to_rx, {}), i);
      tx.input(std::exchange(to_tx, {}), i);
    }
    ASSERT_TRUE(tx.done() && rx.done()) << from_sender;
    EXPECT_EQ(tx.result().end, from_sender ? YappEnd::CancelledHere : YappEnd::CancelledThere);
    EXPECT_EQ(rx.results()[0].end, from_sender ? YappEnd::CancelledThere : YappEnd::CancelledHere);
    ASSERT_EQ(x.folder.files.count("c.bin.part"), 1u);
    const std::string& part = x.folder.files.at("c.bin.part");
    EXPECT_GT(part.size(), 0u);
    EXPECT_LE(part.size(), 2000u + 300u);
    EXPECT_EQ(part, every_byte(5000).substr(0, part.size()));
    EXPECT_EQ(x.folder.files.count("c.bin"), 0u);
  }
}

TEST(YappExchange, AFailedWriteOnTheWayLeavesBothEndsDone) {
  Exchange x(every_byte(5000));
  x.folder.room = 1234;
  YappSender tx(x.source, "w.bin", 5000, "", 0);
  YappReceiver rx(x.folder, 0);
  x.run(tx, rx);
  ASSERT_TRUE(tx.done() && rx.done());
  EXPECT_EQ(tx.result().end, YappEnd::CancelledThere);
  EXPECT_EQ(tx.result().reason, "cancelled by the receiver: write failed: No space left on device");
  EXPECT_EQ(x.folder.files.at("w.bin.part"), every_byte(1234));
  EXPECT_EQ(rx.results()[0].bytes, 1234);
}

}  // namespace
}  // namespace tnc
