#include "link/sent_ledger.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
using Kind = SentLedger::Kind;

struct Case {
  const char* name;
  std::vector<std::pair<Kind, size_t>> sent;
  std::vector<std::pair<uint64_t, uint64_t>> wire_to_data;  // asked in this order
};

// The wire's bytes acknowledged, back to the driver's: a pair counts once
// both halves went, a command never, and a half pair finished by a later
// write counts then.
TEST(SentLedger, WireBytesBackToTheDriversBytes) {
  const Case cases[] = {
      {"plain text", {{Kind::PLAIN, 10}}, {{0, 0}, {4, 4}, {10, 10}}},
      {"pairs", {{Kind::PLAIN, 2}, {Kind::DOUBLED, 6}, {Kind::PLAIN, 1}}, {{3, 2}, {4, 3}, {7, 4}, {8, 5}, {9, 6}}},
      {"commands count nothing", {{Kind::COMMAND, 6}, {Kind::PLAIN, 3}, {Kind::COMMAND, 3}}, {{6, 0}, {8, 2}, {12, 3}}},
      {"a half pair finished later",
       {{Kind::DOUBLED, 3}, {Kind::COMMAND, 4}, {Kind::PLAIN, 1}},
       {{2, 1}, {3, 1}, {7, 1}, {8, 2}}},
      {"a half pair then more pairs", {{Kind::DOUBLED, 1}, {Kind::DOUBLED, 3}}, {{1, 0}, {2, 0}, {3, 1}, {4, 1}}},
      {"runs of one kind merge", {{Kind::PLAIN, 2}, {Kind::PLAIN, 2}, {Kind::DOUBLED, 2}, {Kind::DOUBLED, 2}},
       {{3, 3}, {5, 4}, {8, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SentLedger ledger;
    uint64_t wire = 0;
    for (auto [kind, n] : c.sent) {
      ledger.add(kind, n);
      wire += n;
    }
    EXPECT_EQ(ledger.wire_total(), wire);
    for (auto [acked, data] : c.wire_to_data) EXPECT_EQ(ledger.data_through(acked), data) << "at wire " << acked;
  }
}

TEST(SentLedger, TotalsAndWhatIsForgotten) {
  SentLedger ledger;
  ledger.add(Kind::PLAIN, 5);
  ledger.add(Kind::DOUBLED, 1);  // the first half of a pair: nothing yet
  EXPECT_EQ(ledger.data_total(), 5u);
  ledger.add(Kind::PLAIN, 1);  // its second half
  EXPECT_EQ(ledger.data_total(), 6u);
  EXPECT_EQ(ledger.data_through(6), 5u);
  ledger.add(Kind::COMMAND, 3);
  ledger.add(Kind::PLAIN, 2);
  EXPECT_EQ(ledger.data_through(12), 8u);
  EXPECT_EQ(ledger.data_total(), 8u);
  ledger.clear();
  EXPECT_EQ(ledger.data_total(), 0u);
  EXPECT_EQ(ledger.data_through(100), 0u);
}
}  // namespace
