#include "tnc/yapp_transfer.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/fake_yapp_folder.h"
#include "tnc/kiss.h"
#include "tnc/station.h"

namespace tnc {
namespace {

// Two stations on one channel, each with its folder; frames take 20 ms.
struct Pair {
  Pair() {
    for (int i = 0; i < 2; ++i) {
      StationOptions o;
      o.mycall = i == 0 ? "N0AAA" : "N0BBB";
      station[i] = std::make_unique<Station>(now, o);
      auto f = std::make_unique<FakeYappFolder>();
      folder[i] = f.get();
      station[i]->set_yapp_files(std::move(f));
    }
  }
  void type(int i, std::string_view text) {
    station[i]->terminal_input(text, now);
    settle(0);
  }
  // Frames and timers until quiet or limit ms on (with a limit of 0, until quiet).
  void settle(int64_t limit_ms) {
    int64_t end = now + limit_ms;
    for (int rounds = 0; rounds < 200000; ++rounds) {
      bool moved = false;
      for (int i = 0; i < 2; ++i) {
        screen[i] += station[i]->take_terminal_output();
        std::string bytes = station[i]->take_modem_output();
        if (bytes.empty() || cut) continue;
        moved = true;
        kiss[i].feed(bytes);
        for (KissFrame f; kiss[i].take(&f);) {
          frames[i].push_back(f.payload);
          station[1 - i]->modem_input(kiss_data_frame(0, f.payload), now);
        }
      }
      if (moved) {
        now += 20;
        if (limit_ms > 0 && now >= end) return;
        continue;
      }
      int64_t next = -1;
      for (auto& s : station) {
        int64_t d = s->next_deadline();
        if (d >= 0 && (next < 0 || d < next)) next = d;
      }
      if (next < 0 || next > end) {
        now = std::max(now, end);
        return;
      }
      now = std::max(now, next);
      for (auto& s : station) s->serve_timers(now);
    }
  }
  void connect() {
    type(0, "c n0bbb\r");
    settle(5000);
    ASSERT_NE(screen[0].find("*** CONNECTED to N0BBB"), std::string::npos) << screen[0];
  }
  // The information fields of the I frames station i sent.
  std::vector<std::string> i_fields(int i) {
    std::vector<std::string> out;
    for (const std::string& bytes : frames[i]) {
      Ax25Frame f;
      std::string reason;
      if (ax25_decode(bytes, false, &f, &reason) && f.type == Ax25Type::I) out.push_back(f.info);
    }
    return out;
  }

  int64_t now = 100000;
  std::unique_ptr<Station> station[2];
  FakeYappFolder* folder[2];
  std::string screen[2];
  KissDecoder kiss[2];
  std::vector<std::string> frames[2];
  bool cut = false;
  // The size of file name in station i's folder; 0 when it is not there.
  size_t size_of(int i, const std::string& name) {
    auto it = folder[i]->files.find(name);
    return it == folder[i]->files.end() ? 0 : it->second.size();
  }
};

std::string every_byte(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 13 + 5) & 0xFF);
  return s;
}

TEST(YappTransfer, AFileGoesAcrossAndTheFarEndReceivesItWithoutAKey) {
  Pair p;
  p.type(0, "paclen 128\r");
  p.type(0, "maxframe 4\r");
  p.connect();
  std::string content = every_byte(3000);
  p.folder[0]->sources["/home/op/out.bin"] = content;
  std::string reason;
  ASSERT_TRUE(p.station[0]->yapp_send(0, "/home/op/out.bin", p.now, reason)) << reason;
  ASSERT_NE(p.station[0]->yapp(), nullptr);
  EXPECT_TRUE(p.station[0]->yapp()->sending());
  p.settle(60000);
  EXPECT_EQ(p.station[0]->yapp(), nullptr);
  EXPECT_EQ(p.station[1]->yapp(), nullptr);
  ASSERT_EQ(p.folder[1]->files.count("out.bin"), 1u);
  EXPECT_TRUE(p.folder[1]->files.at("out.bin") == content);
  // The far end's line, in its window; none of the bytes as text.
  EXPECT_NE(p.screen[1].find("YAPP: received out.bin (3000 bytes) from N0AAA\r\n"), std::string::npos) << p.screen[1];
  EXPECT_LT(p.screen[1].size(), 200u);
  std::vector<YappFinished> sent = p.station[0]->take_yapp_finished();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].result.end, YappEnd::Complete);
  EXPECT_TRUE(sent[0].result.sending);
  EXPECT_EQ(sent[0].peer.text(), "N0BBB");
  std::vector<YappFinished> got = p.station[1]->take_yapp_finished();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].peer.text(), "N0AAA");
  // Every data frame a whole PACLEN: one YAPP-C packet of 125 bytes each.
  std::vector<std::string> fields = p.i_fields(0);
  ASSERT_GE(fields.size(), 26u);
  EXPECT_EQ(fields[0], yapp_si());
  size_t full = 0;
  for (const std::string& f : fields) {
    EXPECT_LE(f.size(), 128u);
    if (f.size() == 128u) {
      ++full;
      EXPECT_EQ(f[0], YAPP_STX);
      EXPECT_EQ(static_cast<uint8_t>(f[1]), 125);
    }
  }
  EXPECT_EQ(full, 3000u / 125u);
}

TEST(YappTransfer, ALinkLostOnTheWayKeepsThePartAndResumeFinishesIt) {
  Pair p;
  p.connect();
  std::string content = every_byte(20000);
  p.folder[0]->sources["big"] = content;
  std::string reason;
  ASSERT_TRUE(p.station[0]->yapp_send(0, "big", p.now, reason));
  // Stop when about half has gone across, then the channel dies.
  for (int i = 0; i < 2000 && p.size_of(1, "big.part") < 10000; ++i) p.settle(100);
  p.cut = true;
  p.settle(600000);
  EXPECT_EQ(p.station[0]->yapp(), nullptr);
  EXPECT_EQ(p.station[1]->yapp(), nullptr);
  size_t have = p.folder[1]->files.at("big.part").size();
  EXPECT_GE(have, 10000u);
  EXPECT_LT(have, 20000u);
  // The receiving end hears nothing more, and gives up before its link does.
  EXPECT_NE(p.screen[1].find("YAPP: big.part kept: " + std::to_string(have) +
                             " of 20000 bytes received (no answer from the sender) from N0AAA"),
            std::string::npos)
      << p.screen[1];
  EXPECT_EQ(p.station[0]->take_yapp_finished().at(0).result.end, YappEnd::LinkLost);

  p.cut = false;
  p.screen[0].clear();
  p.type(0, "\x03");
  p.connect();
  ASSERT_TRUE(p.station[0]->yapp_send(0, "big", p.now, reason));
  p.settle(60000);
  ASSERT_EQ(p.folder[1]->files.count("big"), 1u);
  EXPECT_TRUE(p.folder[1]->files.at("big") == content);
  std::vector<YappFinished> sent = p.station[0]->take_yapp_finished();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].result.resumed_from, static_cast<int64_t>(have));
}

TEST(YappTransfer, CancelFromEitherEndEndsBothAndTheLinkStays) {
  for (int who : {0, 1}) {
    Pair p;
    p.connect();
    p.folder[0]->sources["c"] = every_byte(30000);
    std::string reason;
    ASSERT_TRUE(p.station[0]->yapp_send(0, "c", p.now, reason));
    for (int i = 0; i < 2000 && p.size_of(1, "c.part") < 3000; ++i) p.settle(50);
    p.station[who]->yapp_cancel(p.now);
    p.settle(30000);
    EXPECT_EQ(p.station[0]->yapp(), nullptr) << who;
    EXPECT_EQ(p.station[1]->yapp(), nullptr) << who;
    EXPECT_EQ(p.station[0]->take_yapp_finished().at(0).result.end, who == 0 ? YappEnd::CancelledHere : YappEnd::CancelledThere);
    EXPECT_EQ(p.station[1]->take_yapp_finished().at(0).result.end, who == 1 ? YappEnd::CancelledHere : YappEnd::CancelledThere);
    EXPECT_EQ(p.station[0]->link().state(), LinkState::Connected);
    // Text goes on as text afterwards.
    p.screen[1].clear();
    p.type(0, "after\r");
    p.settle(5000);
    EXPECT_NE(p.screen[1].find("after"), std::string::npos) << p.screen[1];
  }
}

TEST(YappTransfer, SendingNeedsALinkAndOneAtATime) {
  Pair p;
  p.folder[0]->sources["f"] = "x";
  std::string reason;
  EXPECT_FALSE(p.station[0]->yapp_send(0, "f", p.now, reason));
  EXPECT_EQ(reason, "not connected");
  p.connect();
  reason.clear();
  EXPECT_FALSE(p.station[0]->yapp_send(0, "missing", p.now, reason));
  EXPECT_EQ(reason, "No such file or directory");
  reason.clear();
  ASSERT_TRUE(p.station[0]->yapp_send(0, "f", p.now, reason));
  EXPECT_FALSE(p.station[0]->yapp_send(0, "f", p.now, reason));
  EXPECT_EQ(reason, "a YAPP transfer is under way");
}

TEST(YappTransfer, WithoutFilesAnSiIsText) {
  StationOptions o;
  o.mycall = "N0BBB";
  Pair p;
  p.station[1] = std::make_unique<Station>(p.now, o);  // no folder
  p.connect();
  p.folder[0]->sources["f"] = "x";
  std::string reason;
  ASSERT_TRUE(p.station[0]->yapp_send(0, "f", p.now, reason));
  p.settle(1000);
  EXPECT_EQ(p.station[1]->yapp(), nullptr);
  EXPECT_NE(p.screen[1].find(yapp_si()), std::string::npos) << p.screen[1];
  p.station[0]->yapp_cancel(p.now);
  p.settle(60000);
  EXPECT_EQ(p.station[0]->yapp(), nullptr);
}

}  // namespace
}  // namespace tnc
