// The files YAPP reads and writes, behind interfaces so that the protocol
// stays pure and a test can fail any step. Every name the receiver uses is a
// plain name in the receiving directory: never a path.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tnc {

class YappFolder {
 public:
  virtual ~YappFolder() = default;
  // The size of the file called name; -1 when nothing is there.
  virtual int64_t size_of(const std::string& name) = 0;
  // Opens name for writing at its end; with fresh, only where nothing is.
  // One file is open at a time. false with the reason.
  virtual bool open(const std::string& name, bool fresh, std::string& reason) = 0;
  virtual bool write(std::string_view bytes, std::string& reason) = 0;
  virtual bool close(std::string& reason) = 0;
  // Renames from to, where nothing is called to.
  virtual bool rename(const std::string& from, const std::string& to, std::string& reason) = 0;
};

// The file being sent.
class YappSource {
 public:
  virtual ~YappSource() = default;
  // Up to max bytes from offset into out; false with the reason.
  virtual bool read(int64_t offset, size_t max, std::string& out, std::string& reason) = 0;
};

}  // namespace tnc
