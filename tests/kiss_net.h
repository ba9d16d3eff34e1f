// kissnetd's KISS "ether" between ptys, for tests of KISS stations: every
// frame written to one slave comes out of the others. The slaves are held
// open for the net's whole life, since kissnetd takes half a minute to take
// back a slave that was closed and opened again.
#pragma once
#include <string>
#include <vector>

#include "tests/piped_program.h"

class KissNet {
 public:
  // kissnetd -p slaves; ready() says whether it came up.
  explicit KissNet(int slaves = 2);
  ~KissNet();
  KissNet(const KissNet&) = delete;
  KissNet& operator=(const KissNet&) = delete;

  bool ready() const;
  // The n-th slave's path, for a program to open.
  const std::string& slave(int n) const { return slaves_[static_cast<size_t>(n)]; }
  // The test's own descriptor on the n-th slave (raw, non-blocking).
  int held_fd(int n) const { return held_[static_cast<size_t>(n)]; }
  // What kissnetd said, for a failure message.
  std::string log() const { return daemon_.output() + daemon_.error(); }

 private:
  PipedProgram daemon_;
  size_t wanted_;
  std::vector<std::string> slaves_;
  std::vector<int> held_;
};
