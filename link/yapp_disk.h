// The files of YAPP on this machine's disk: received files in one directory
// (YAPPDIR), and the file the operator names for sending.
#pragma once
#include <memory>
#include <string>

#include "platform/files.h"
#include "tnc/yapp_transfer.h"

class YappDisk final : public tnc::YappFiles {
 public:
  // directory empty: the current one.
  explicit YappDisk(std::string directory);

  std::unique_ptr<tnc::YappSource> open_source(const std::string& path, int64_t& size, std::string& stamp,
                                               std::string& reason) override;
  int64_t size_of(const std::string& name) override;
  bool open(const std::string& name, bool fresh, std::string& reason) override;
  bool write(std::string_view bytes, std::string& reason) override;
  bool close(std::string& reason) override;
  bool rename(const std::string& from, const std::string& to, std::string& reason) override;

  // Where name stands: the directory and the name.
  std::string path_of(const std::string& name) const;

 private:
  std::string directory_;
  FilePtr file_;
};
