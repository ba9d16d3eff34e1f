// A receiving directory and a file to send in memory, each step of which a
// test can make fail; it also keeps every name it was asked about.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "tnc/yapp_files.h"
#include "tnc/yapp_transfer.h"

class FakeYappSource : public tnc::YappSource {
 public:
  explicit FakeYappSource(std::string bytes) : content(std::move(bytes)) {}
  bool read(int64_t offset, size_t max, std::string& out, std::string& reason) override;

  std::string content;
  int64_t fail_at = -1;  // a read from this offset on fails
  int64_t lowest_read = -1;
};

class FakeYappFolder : public tnc::YappFiles {
 public:
  // From sources, by path; its stamp is always the same.
  std::unique_ptr<tnc::YappSource> open_source(const std::string& path, int64_t& size, std::string& stamp,
                                               std::string& reason) override;
  int64_t size_of(const std::string& name) override;
  bool open(const std::string& name, bool fresh, std::string& reason) override;
  bool write(std::string_view bytes, std::string& reason) override;
  bool close(std::string& reason) override;
  bool rename(const std::string& from, const std::string& to, std::string& reason) override;

  std::map<std::string, std::string> files;
  std::set<std::string> names_used;  // every name passed in
  std::string open_name;             // empty: none open
  int64_t room = -1;                 // bytes the disk still takes; -1: no end
  bool refuse_open = false;
  std::map<std::string, std::string> sources;  // files to send, by path
  int opens = 0;

 private:
  void use(const std::string& name) { names_used.insert(name); }
};
