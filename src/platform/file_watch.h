// Which watched files may have changed, told by the system without touching the file system:
// the file itself (writes, attribute changes) and its folder (the file created, removed or
// replaced by a rename). On Linux inotify, on Windows a change notification per folder, of
// which the watched files whose stamp (time written, size, file index) changed count. An edit is
// queued by the system as the editor's write returns, so a look after it always sees it.
#pragma once

#include <memory>
#include <string>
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
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace grevik
