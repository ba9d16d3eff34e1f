#include "platform/capture_file.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "kit/pcap.h"

namespace {
bool put(FILE* file, const std::string& bytes, std::string& reason) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0) return true;
  reason = std::strerror(errno ? errno : EIO);
  return false;
}
}  // namespace

bool CaptureFile::open(const std::string& path, std::string& reason) {
  OpenError error;
  file_ = open_for_writing(path.c_str(), WriteMode::REPLACE, error);
  name_ = path;
  if (!file_) {
    reason = error.reason;
    return false;
  }
  if (put(file_.get(), pcap_file_header(PCAP_LINKTYPE_AX25_KISS), reason)) return true;
  file_.reset();
  return false;
}

bool CaptureFile::write(std::string_view kiss_frame, int64_t age_ms, std::string& reason) {
  if (!file_) return false;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t us = static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000 - age_ms * 1000;
  if (put(file_.get(), pcap_record(us, kiss_frame), reason)) return true;
  file_.reset();
  return false;
}
