// The small files of a wwwroot folder kept in memory. A file is read once and served from
// memory until inotify tells that it, or a folder on its way, may have changed; then every
// entry is dropped. A hit costs one look at the change events and no file access, and an edit
// counts from the very next request.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/file_watch.h"

namespace grevik {

class FileCache {
 public:
  // Files up to this size are kept; larger ones are served from the disk.
  static constexpr size_t kMaxFileBytes = 64 * 1024;
  // Past this many files the cache starts over.
  static constexpr size_t kMaxFiles = 256;

  explicit FileCache(std::string folder);
  FileCache(const FileCache&) = delete;
  FileCache& operator=(const FileCache&) = delete;

  // The content of the regular file that relative names below the folder, opened the way
  // OpenFileInside does; nullptr when there is none, it is too large, or it cannot be watched
  // (the caller then opens it itself). Thread-safe.
  std::shared_ptr<const std::string> Content(const std::string& relative);

 private:
  // Drains the change events; any change drops every entry. With mutex_ held.
  void TakeChanges();
  // Watches the file and every folder from it up to the folder's parent.
  bool WatchPath(const std::string& relative);

  const std::string folder_;
  std::mutex mutex_;
  FileWatch watch_;
  std::unordered_map<std::string, std::shared_ptr<const std::string>> files_;
  // Counts the drains that dropped the entries, so that a read that overlapped one is not kept.
  unsigned long long generation_ = 0;
};

}  // namespace grevik
