// The TNC of our own in front of a KISS modem: it has links to keep, so it is
// served by every wait, whatever the screen shows. Its text waits in a bounded
// queue until the program takes it; past the high-water mark its links are
// busy (RNR), below the low-water mark ready again (RR).
#pragma once
#include <deque>
#include <memory>

#include "link/tnc_side.h"
#include "tnc/kiss.h"
#include "tnc/station.h"

class OwnTnc : public TncSide {
 public:
  // Wired by reference to the parts it works with; the port builds one.
  OwnTnc(Platform& platform, Port& port, const tnc::StationOptions& options);
  size_t put(int window, std::string_view bytes) override;
  uint64_t put_total() const override { return put_total_; }
  uint64_t delivered() const override;
  unsigned waiting() override;
  bool congested() override { return full(); }
  void discard_output() override;
  size_t take_text(uint8_t* out, size_t max, TncTextTag& tag) override;
  size_t text_held() const override { return held_bytes_; }
  int64_t next_deadline() const override;
  int wake_fd() const override;
  void serve(int64_t now) override;
  void hold(bool) override {}  // the modem goes on; the queue and its marks hold the peers
  // The modem goes on, for the links' endings; their text goes nowhere.
  void end_receiving() override { ending_ = true; }
  std::vector<TncLink> links() const override;
  void disconnect_all(int64_t now) override;
  int64_t disconnect_bound_ms() const override;
  bool links_down() const override;
  void capture(bool on) override;
  std::vector<TncFrame> take_frames() override;
  uint64_t in_doubt() const override { return 0; }
  void open_windows() override;

  // Whether the links say they are busy.
  bool busy() const { return busy_; }
  tnc::Station& station() { return station_; }

 private:
  // Frames to the transmit queue; without a port they are lost, as on a radio nobody hears.
  void to_modem();
  void take_station_text();
  void hold_text(int window, TncTextKind kind, std::string text);
  void set_busy(bool busy, int64_t now);
  // More sent text waits: the link holds a few windows unacknowledged, or the
  // transmit queue cannot take its frames.
  bool full() const;

  Platform& platform;
  Port& port;
  tnc::Station station_;
  struct Held {
    TncTextTag tag;
    std::string text;
    size_t taken = 0;
  };
  std::deque<Held> held_;
  size_t held_bytes_ = 0;
  bool busy_ = false;
  std::string modem_bytes_;  // KISS bytes the transmit queue had no room for yet
  uint64_t put_total_ = 0;
  bool windows_ = false;  // text by window, typing at each
  bool ending_ = false;   // no screen, no log: text is not held
};
