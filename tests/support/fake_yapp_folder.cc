#include "tests/support/fake_yapp_folder.h"

#include <algorithm>

int64_t FakeYappFolder::size_of(const std::string& name) {
  use(name);
  auto it = files.find(name);
  return it == files.end() ? -1 : static_cast<int64_t>(it->second.size());
}

bool FakeYappFolder::open(const std::string& name, bool fresh, std::string& reason) {
  use(name);
  if (refuse_open) {
    reason = "Permission denied";
    return false;
  }
  if (!open_name.empty()) {
    reason = "a file is open already";
    return false;
  }
  if (fresh && files.count(name)) {
    reason = "File exists";
    return false;
  }
  files[name];
  open_name = name;
  ++opens;
  return true;
}

bool FakeYappFolder::write(std::string_view bytes, std::string& reason) {
  if (open_name.empty()) {
    reason = "no file open";
    return false;
  }
  if (room >= 0 && static_cast<int64_t>(bytes.size()) > room) {
    // A disk that fills takes what it has room for, as write(2) does.
    files[open_name].append(bytes.substr(0, static_cast<size_t>(room)));
    room = 0;
    reason = "No space left on device";
    return false;
  }
  if (room >= 0) room -= static_cast<int64_t>(bytes.size());
  files[open_name].append(bytes);
  return true;
}

bool FakeYappFolder::close(std::string& reason) {
  if (open_name.empty()) {
    reason = "no file open";
    return false;
  }
  open_name.clear();
  return true;
}

bool FakeYappFolder::rename(const std::string& from, const std::string& to, std::string& reason) {
  use(from);
  use(to);
  auto it = files.find(from);
  if (it == files.end() || files.count(to)) {
    reason = it == files.end() ? "No such file" : "File exists";
    return false;
  }
  files[to] = std::move(it->second);
  files.erase(from);
  return true;
}

bool FakeYappSource::read(int64_t offset, size_t max, std::string& out, std::string& reason) {
  lowest_read = lowest_read < 0 ? offset : std::min(lowest_read, offset);
  if (fail_at >= 0 && offset >= fail_at) {
    reason = "Input/output error";
    return false;
  }
  if (offset < 0 || offset > static_cast<int64_t>(content.size())) {
    reason = "past the end";
    return false;
  }
  out = content.substr(static_cast<size_t>(offset), max);
  return true;
}

std::unique_ptr<tnc::YappSource> FakeYappFolder::open_source(const std::string& path, int64_t& size,
                                                             std::string& stamp, std::string& reason) {
  auto it = sources.find(path);
  if (it == sources.end()) {
    reason = "No such file or directory";
    return nullptr;
  }
  size = static_cast<int64_t>(it->second.size());
  stamp = "5E23A1F5";
  return std::make_unique<FakeYappSource>(it->second);
}
