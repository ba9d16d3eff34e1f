// The simulator's pseudo-terminal and its loop: bytes from whoever holds the
// slave go to the interpreter (or the record file), answers go back; a script
// or a flood replaces or precedes the interpreter.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/tncsim/flood.h"
#include "tools/tncsim/kiss_far_end.h"
#include "tools/tncsim/script.h"
#include "tools/tncsim/tnc_model.h"

namespace tncsim {

struct SimulatorOptions {
  TncOptions tnc;
  std::vector<ScriptStep> script;  // played first; empty: none
  uint64_t flood_bytes = 0;        // sent first; 0: none
  std::string record_path;         // empty: no record
  bool kiss = false;               // a KISS TNC with a simulated station on its air
};

class Simulator {
 public:
  explicit Simulator(SimulatorOptions options) : options_(std::move(options)) {}
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Opens the pty (raw) and the record file; false with *error.
  bool open(std::string* error);
  const std::string& slave_path() const { return slave_path_; }
  // Serves the pty until the process is signalled.
  void run();

 private:
  void deliver(std::string_view bytes);
  void received(const char* bytes, size_t n, int64_t now);
  void started(int64_t now);
  int64_t next_due() const;

  SimulatorOptions options_;
  int master_ = -1;
  int record_ = -1;
  std::string slave_path_;
  std::optional<TncModel> model_;
  std::optional<KissFarEnd> far_end_;  // in KISS mode, instead of the interpreter
  std::optional<Flood> flood_;
  std::string pending_;  // for the reader, in order
  std::string held_;     // the interpreter's answers while the flood runs
  bool present_ = false;  // someone holds the slave open
  bool started_ = false;  // the first reader has come
  size_t script_next_ = 0;
  int64_t script_due_ = 0;
};

}  // namespace tncsim
