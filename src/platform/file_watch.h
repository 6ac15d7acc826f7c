// Which watched files may have changed, told by inotify without touching the file system: the
// file itself (writes, attribute changes) and its folder (the file created, removed or
// replaced by a rename). An edit is queued by the kernel as the editor's write returns, so a
// look after it always sees it.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace grevik {

class FileWatch {
 public:
  FileWatch();
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Starts watching path; false when it cannot be watched (then only a look at the file itself
  // can tell).
  bool Add(const std::string& path);

  // Waits up to timeout_ms for events; true when some are queued.
  bool Wait(int timeout_ms);

  // Drains the events queued since the last call. Gives the paths that may have changed, or
  // sets *all when events were lost and every watched file counts as changed.
  void TakeChanges(std::vector<std::string>* paths, bool* all);

 private:
  void WatchFile(const std::string& path);
  void Note(int wd, const char* name, std::vector<std::string>* paths) const;

  int fd_ = -1;
  // Watch descriptor of a file -> its paths; of a folder -> the watched names in it and paths.
  std::unordered_map<int, std::vector<std::string>> file_paths_;
  std::unordered_map<int, std::unordered_map<std::string, std::string>> folder_names_;
};

}  // namespace grevik
