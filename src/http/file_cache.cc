#include "http/file_cache.h"

#include <vector>

#include "platform/file_inside.h"

namespace grevik {

FileCache::FileCache(std::string folder) : folder_(std::move(folder)) {}

std::shared_ptr<const std::string> FileCache::Content(const std::string& relative) {
  {
    std::lock_guard hold(mutex_);
    TakeChanges();
    if (auto it = files_.find(relative); it != files_.end()) return it->second;
  }
  // Only files worth keeping get watches, so that requests for made-up names add none.
  if (!ReadFileInside(folder_, relative, kMaxFileBytes, nullptr)) return nullptr;
  unsigned long long generation;
  {
    std::lock_guard hold(mutex_);
    // Watching starts before the read below, so no later edit can go unnoticed.
    if (!WatchPath(relative)) return nullptr;
    generation = generation_;
  }
  auto content = std::make_shared<std::string>();
  if (!ReadFileInside(folder_, relative, kMaxFileBytes, content.get())) return nullptr;
  std::lock_guard hold(mutex_);
  TakeChanges();
  // A change drained meanwhile may be newer than what was read: serve it this once.
  if (generation != generation_) return content;
  if (files_.size() >= kMaxFiles) files_.clear();
  files_[relative] = content;
  return content;
}

void FileCache::TakeChanges() {
  std::vector<std::string> changed;
  bool all = false;
  watch_.TakeChanges(&changed, &all);
  if (!all && changed.empty()) return;
  files_.clear();
  ++generation_;
}

bool FileCache::WatchPath(const std::string& relative) {
  std::string path = folder_;
  while (!path.empty() && path.back() == '/') path.pop_back();
  if (!watch_.Add(path)) return false;
  for (size_t at = relative.find_first_not_of('/'); at != std::string::npos;) {
    size_t end = relative.find('/', at);
    path += "/" + relative.substr(at, end == std::string::npos ? end : end - at);
    if (!watch_.Add(path)) return false;
    at = end == std::string::npos ? end : relative.find_first_not_of('/', end);
  }
  return true;
}

}  // namespace grevik
