#include "platform/speaker_wav.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace {
constexpr uint32_t HEADER_BYTES = 44;

void put16(uint8_t* p, uint16_t v) {
  p[0] = v & 0xFF;
  p[1] = v >> 8;
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

bool write_at(int fd, const uint8_t* bytes, size_t n, off_t at) {
  while (n > 0) {
    ssize_t done = pwrite(fd, bytes, n, at);
    if (done <= 0) return false;
    bytes += done;
    n -= done;
    at += done;
  }
  return true;
}

void write_header(int fd, uint32_t data_bytes) {
  uint8_t h[HEADER_BYTES];
  std::copy_n("RIFF", 4, h);
  put32(h + 4, 36 + data_bytes);
  std::copy_n("WAVEfmt ", 8, h + 8);
  put32(h + 16, 16);  // fmt chunk size
  put16(h + 20, 1);   // PCM
  put16(h + 22, 1);   // mono
  put32(h + 24, WavSpeaker::RATE);
  put32(h + 28, WavSpeaker::RATE * 2);  // bytes per second
  put16(h + 32, 2);                     // bytes per frame
  put16(h + 34, 16);                    // bits per sample
  std::copy_n("data", 4, h + 36);
  put32(h + 40, data_bytes);
  write_at(fd, h, sizeof h, 0);
}
}  // namespace

std::unique_ptr<WavSpeaker> WavSpeaker::create(Clock& clock, std::string_view path, std::string* why) {
  auto speaker = std::make_unique<WavSpeaker>(clock, path);
  if (!speaker->ok()) {
    if (why) *why = speaker->failure();
    return nullptr;
  }
  return speaker;
}

WavSpeaker::WavSpeaker(Clock& clock, std::string_view path) : pace_(clock), started_(clock) {
  if (path.empty()) {
    failure_ = "no file name";
    return;
  }
  // Not truncated before it is known to be a plain file; a FIFO must not block.
  int fd = open(std::string(path).c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    // ENXIO: a FIFO without a reader, a device without its hardware.
    failure_ = errno == ELOOP   ? "it is a symbolic link"
               : errno == ENXIO ? "it is not a regular file"
                                : std::strerror(errno);
    return;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    failure_ = "it is not a regular file";
    close(fd);
    return;
  }
  if (ftruncate(fd, 0) != 0) {
    failure_ = std::strerror(errno);
    close(fd);
    return;
  }
  fd_ = fd;
  write_header(fd_, 0);
}

WavSpeaker::~WavSpeaker() {
  if (fd_ < 0) return;
  stop();
  close(fd_);
}

void WavSpeaker::play(int hz, int ms) {
  if (ms <= 0) return;
  write_sound(hz, ms);
  pace_.wait(ms);
}

void WavSpeaker::start(int hz, int ms) {
  if (!started_.begin(ms)) return;
  // Nothing follows on from it: it ends, faded, within its own length.
  write_sound(hz, ms);
  stop();
}

void WavSpeaker::write_sound(int hz, int ms) {
  if (fd_ >= 0) {
    std::vector<int16_t> samples(static_cast<size_t>(ms) * (RATE / 1000));
    if (hz >= MIN_TONE_HZ) {
      synth_.render(hz, samples.data(), samples.size());
      append(tail_.data(), tail_.size());
      size_t keep = std::min(samples.size(), static_cast<size_t>(synth_.fade_samples()));
      append(samples.data(), samples.size() - keep);
      tail_.assign(samples.end() - keep, samples.end());
    } else {
      fade_out_tail();
      append(samples.data(), samples.size());
    }
    write_header(fd_, data_bytes_);
  }
}

void WavSpeaker::stop() {
  if (fd_ < 0) return;
  fade_out_tail();
  write_header(fd_, data_bytes_);
}

void WavSpeaker::fade_out_tail() {
  size_t n = tail_.size();
  for (size_t i = 0; i < n; ++i)
    tail_[i] = static_cast<int16_t>(tail_[i] * static_cast<double>(n - 1 - i) / n);
  append(tail_.data(), n);
  tail_.clear();
  synth_.cut();
}

void WavSpeaker::append(const int16_t* samples, size_t n) {
  std::vector<uint8_t> bytes(n * 2);
  for (size_t i = 0; i < n; ++i) put16(&bytes[2 * i], static_cast<uint16_t>(samples[i]));
  if (write_at(fd_, bytes.data(), bytes.size(), HEADER_BYTES + data_bytes_)) data_bytes_ += bytes.size();
}
