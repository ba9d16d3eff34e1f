// What went over the air, as a modem heard it: a client of the modem's KISS
// TCP port that takes every frame it hands out, with the time it came and its
// AX.25 control field read. On the direwolf pair a listener on B's port hears
// A's frames, one on A's port B's.
#pragma once
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

enum class FrameKind { I, RR, RNR, REJ, SREJ, SABM, SABME, UA, DISC, DM, FRMR, UI, XID, TEST, OTHER };
const char* frame_kind_name(FrameKind kind);

struct AirFrame {
  double t = 0;  // mono_s() when the frame came out of the modem
  std::string from, to;
  FrameKind kind = FrameKind::OTHER;
  bool command = false;  // the command/response bits of a version 2 frame
  bool poll_final = false;
  int ns = -1, nr = -1;
  std::string info;  // of an I frame
  std::string raw;   // the frame as heard
};

// An AX.25 frame (addresses to the end, no FCS) as the monitor reads it;
// modulo128: the link's numbering, which the frame itself does not tell.
bool read_air_frame(std::string_view frame, bool modulo128, AirFrame* out);
// Both sides' frames in the order they went, each read again with the
// numbering the link had then: a listener hears one side only, and so only
// the SABM(E) of the side that called.
std::vector<AirFrame> merge_sides(std::vector<AirFrame> a, const std::vector<AirFrame>& b);

class AirMonitor {
 public:
  // Connects to the KISS port on localhost; ok() false when it could not.
  explicit AirMonitor(int kiss_port);
  ~AirMonitor();
  AirMonitor(const AirMonitor&) = delete;
  AirMonitor& operator=(const AirMonitor&) = delete;
  bool ok() const { return fd_ >= 0; }
  // Every frame heard so far.
  std::vector<AirFrame> frames();

 private:
  void run();
  int fd_ = -1;
  int wake_[2] = {-1, -1};
  std::mutex mutex_;
  std::vector<AirFrame> frames_;
  bool modulo128_ = false;
  std::thread thread_;
};

}  // namespace bench
