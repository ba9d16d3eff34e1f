// A command-mode TNC behind the line: a box with its own links and timers.
// What is sent are the driver's bytes, what comes back is the driver's text;
// there is nothing to serve here, since its RTS/CTS handshake holds it while
// the program is busy elsewhere.
#pragma once
#include "link/tnc_side.h"

class CommandModeTnc : public TncSide {
 public:
  // Wired by reference to the parts it works with; the port builds one.
  CommandModeTnc(Platform& platform, Port& port) : platform(platform), port(port) {}
  size_t put(int window, std::string_view bytes) override;
  uint64_t put_total() const override;
  uint64_t delivered() const override;
  unsigned waiting() override;
  bool congested() override;
  void discard_output() override;
  size_t take_text(uint8_t* out, size_t max, TncTextTag& tag) override;
  size_t text_held() const override { return 0; }
  int64_t next_deadline() const override { return -1; }
  int wake_fd() const override { return -1; }
  void serve(int64_t) override {}
  void hold(bool on) override;
  void end_receiving() override;
  std::vector<TncLink> links() const override { return {}; }
  void disconnect_all(int64_t) override {}
  int64_t disconnect_bound_ms() const override { return 0; }
  bool links_down() const override { return true; }
  void capture(bool) override {}
  std::vector<TncFrame> take_frames() override { return {}; }
  uint64_t in_doubt() const override;
  void open_windows() override {}

 private:
  Platform& platform;
  Port& port;
};
