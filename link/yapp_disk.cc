#include "link/yapp_disk.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

class DiskSource final : public tnc::YappSource {
 public:
  explicit DiskSource(FilePtr file) : file_(std::move(file)) {}
  bool read(int64_t offset, size_t max, std::string& out, std::string& reason) override {
    if (fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) != 0) {
      reason = std::strerror(errno);
      return false;
    }
    out.resize(max);
    size_t n = std::fread(out.data(), 1, max, file_.get());
    out.resize(n);
    if (n == 0 && std::ferror(file_.get())) {
      reason = std::strerror(errno);
      return false;
    }
    return true;
  }

 private:
  FilePtr file_;
};

}  // namespace

YappDisk::YappDisk(std::string directory) : directory_(directory.empty() ? "." : std::move(directory)) {}

std::string YappDisk::path_of(const std::string& name) const {
  return directory_.back() == '/' ? directory_ + name : directory_ + "/" + name;
}

std::unique_ptr<tnc::YappSource> YappDisk::open_source(const std::string& path, int64_t& size, std::string& stamp,
                                                       std::string& reason) {
  OpenError error;
  FilePtr file = open_regular_for_reading(path.c_str(), error);
  int64_t mtime = 0;
  if (!file || !file_facts(path.c_str(), size, mtime)) {
    reason = error.reason.empty() ? "cannot be read" : error.reason;
    return nullptr;
  }
  time_t t = static_cast<time_t>(mtime);
  struct tm local;
  localtime_r(&t, &local);
  stamp = tnc::yapp_stamp(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec);
  return std::make_unique<DiskSource>(std::move(file));
}

int64_t YappDisk::size_of(const std::string& name) {
  int64_t size = 0, mtime = 0;
  return file_facts(path_of(name).c_str(), size, mtime) ? size : -1;
}

bool YappDisk::open(const std::string& name, bool fresh, std::string& reason) {
  OpenError error;
  file_ = open_for_writing(path_of(name).c_str(), fresh ? WriteMode::CREATE_NEW : WriteMode::APPEND, error);
  if (!file_) reason = error.reason;
  return file_ != nullptr;
}

bool YappDisk::write(std::string_view bytes, std::string& reason) {
  // Flushed packet by packet: a full disk is known at the packet that met it,
  // and what is on the disk is what was received.
  if (!file_ || std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size() ||
      std::fflush(file_.get()) != 0) {
    reason = file_ ? std::strerror(errno) : "no file open";
    return false;
  }
  return true;
}

bool YappDisk::close(std::string& reason) {
  if (!file_) return true;
  bool ok = std::fflush(file_.get()) == 0;
  if (!ok) reason = std::strerror(errno);
  file_.reset();
  return ok;
}

bool YappDisk::rename(const std::string& from, const std::string& to, std::string& reason) {
  return rename_no_replace(path_of(from).c_str(), path_of(to).c_str(), reason);
}
