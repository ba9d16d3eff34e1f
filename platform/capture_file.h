// The capture: every frame our own TNC hears and sends, with the time it
// passed, in a pcap file of AX.25 frames with their KISS header (Wireshark's
// and tshark's). Each record reaches the system as it is written, so a
// capture is whole up to its last frame however the program ends.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

class CaptureFile {
 public:
  // Makes (or empties) the file at path and writes its header; false with
  // the system's reason when it cannot.
  bool open(const std::string& path, std::string& reason);
  bool is_open() const { return file_ != nullptr; }
  const std::string& name() const { return name_; }
  // One KISS frame: its command byte, then the AX.25 frame; stamped with the
  // time of day less age_ms, how long ago it passed. False with the reason
  // once a write failed (the file is then closed).
  bool write(std::string_view kiss_frame, int64_t age_ms, std::string& reason);
  void close() { file_.reset(); }

 private:
  FilePtr file_;
  std::string name_;
};
