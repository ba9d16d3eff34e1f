#include "link/sent_ledger.h"

uint64_t SentLedger::data_of(Kind kind, uint64_t wire) {
  switch (kind) {
    case Kind::PLAIN: return wire;
    case Kind::DOUBLED: return wire / 2;
    case Kind::COMMAND: break;
  }
  return 0;
}

void SentLedger::add(Kind kind, size_t n) {
  if (n == 0) return;
  wire_total_ += n;
  // A run's partial credit assumes it starts on a pair's first half, so a
  // DOUBLED run that would start on a second half stands alone.
  if (!runs_.empty() && runs_.back().kind == kind && (kind != Kind::DOUBLED || runs_.back().wire % 2 == 0)) {
    data_total_ -= data_of(kind, runs_.back().wire);
    runs_.back().wire += n;
    data_total_ += data_of(kind, runs_.back().wire);
    return;
  }
  runs_.push_back({kind, n});
  data_total_ += data_of(kind, n);
}

uint64_t SentLedger::data_through(uint64_t wire) {
  while (!runs_.empty() && wire_base_ + runs_.front().wire <= wire) {
    wire_base_ += runs_.front().wire;
    data_base_ += data_of(runs_.front().kind, runs_.front().wire);
    runs_.pop_front();
  }
  if (runs_.empty() || wire <= wire_base_) return data_base_;
  return data_base_ + data_of(runs_.front().kind, wire - wire_base_);
}
