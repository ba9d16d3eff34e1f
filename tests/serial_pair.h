// The serial line of an end-to-end test, held by the test: SerialPair is the
// TNC's end of a pty pair whose slave the program opens as its serial device;
// SerialClient opens a device the way the program would (used against tncsim).
#pragma once
#include <string>
#include <string_view>

#include <termios.h>

#include "tests/scratch_dir.h"

// Bytes through one descriptor, every read with a timeout.
class ByteLink {
 public:
  ByteLink() = default;
  ByteLink(const ByteLink&) = delete;
  ByteLink& operator=(const ByteLink&) = delete;

  void send(std::string_view bytes);  // all of it, or a test failure after 2 s
  // Reads for ms; returns the bytes that came meanwhile.
  std::string read_for(int ms);
  // Waits until expected arrives after the end of the previous match (so
  // repeated texts are waited for one by one); the match then moves on.
  bool wait_for_bytes(std::string_view expected, int timeout_ms = 3000);
  // Every byte read so far.
  const std::string& received() const { return received_; }

 protected:
  ~ByteLink();
  bool read_once(int timeout_ms);  // false when nothing came
  void close_fd();
  int fd_ = -1;

 private:
  std::string received_;
  size_t matched_ = 0;
};

class SerialPair : public ByteLink {
 public:
  // A raw pty pair, and a stable symlink to its slave in a temp dir.
  SerialPair();
  ~SerialPair();

  // The symlink: give this to the program (its COM1DEVICE); it survives reopen().
  const std::string& path() const { return link_; }
  // The pty slave the symlink points at now.
  const std::string& device() const { return device_; }

  // Whether the program holds the device open.
  bool peer_open();
  // The line's modes as the program set them (a pty's master shows its slave's).
  bool line_modes(termios* modes) const;
  bool wait_for_peer(int timeout_ms = 3000);

  // The adapter pulled: the pty goes away (the program's reads fail) and so does the symlink.
  void close_master();
  // Plugged back: a new pty, the symlink pointing at it.
  void reopen();

 private:
  void open_pty();
  ScratchDir dir_;
  std::string link_;
  std::string device_;
};

class SerialClient : public ByteLink {
 public:
  // Opens path raw and non-blocking; failure is a test failure.
  explicit SerialClient(const std::string& path);
  ~SerialClient() { close(); }
  bool is_open() const { return fd_ >= 0; }
  void close() { close_fd(); }
};
