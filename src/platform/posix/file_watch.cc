/*
 * Tells which of the added paths may have changed, using one non-blocking inotify descriptor. Add
 * sets a watch on the folder, which sees names come and go, and one on the file itself, which sees
 * its content and attributes change. Wait sleeps until events are queued; TakeChanges drains them,
 * has Note turn each into the paths given to Add, and renews the file watches. The two maps in
 * State, keyed by watch descriptor, link these calls.
 */
#include "platform/file_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

namespace grevik {
namespace {

constexpr uint32_t kFileEvents =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
// A second add for the same inode replaces its event mask unless IN_MASK_ADD is given; with it, an
// object watched both as a folder and as a file keeps both sets of events.
constexpr uint32_t kFolderEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MASK_ADD;

}  // namespace

struct FileWatch::State {
  void WatchFile(const std::string& path);
  void Note(int wd, const char* name, std::vector<std::string>* paths) const;

  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // Watch descriptor of a file -> its paths; of a folder -> the watched names in it and paths.
  std::unordered_map<int, std::vector<std::string>> file_paths;
  std::unordered_map<int, std::unordered_map<std::string, std::string>> folder_names;
};

FileWatch::FileWatch() : state_(std::make_unique<State>()) {}

FileWatch::~FileWatch() {
  if (state_->fd >= 0) close(state_->fd);
}

bool FileWatch::Add(const std::string& path) {
  State& s = *state_;
  if (s.fd < 0) return false;
  const size_t slash = path.rfind('/');
  // "/etc/a.conf" splits into "/etc/" and "a.conf". Keeping the slash makes the folder of
  // "/a.conf" come out as "/" and not as an empty string.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const int folder_wd = inotify_add_watch(s.fd, folder.c_str(), kFolderEvents);
  if (folder_wd < 0) return false;
  s.folder_names[folder_wd][name] = path;
  // A missing file has no watch of its own; its folder tells when it appears.
  s.WatchFile(path);
  return true;
}

void FileWatch::State::WatchFile(const std::string& path) {
  const int wd = inotify_add_watch(fd, path.c_str(), kFileEvents | IN_MASK_ADD);
  if (wd < 0) return;
  std::vector<std::string>& paths = file_paths[wd];
  // Adding a path again, or renewing its watch, returns the same descriptor, so the path is looked
  // up before it is stored.
  if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
}

bool FileWatch::Wait(int timeout_ms) {
  if (state_->fd < 0) return false;
  pollfd waiting{state_->fd, POLLIN, 0};
  return poll(&waiting, 1, timeout_ms) > 0 && (waiting.revents & POLLIN) != 0;
}

// Appends to paths without clearing it. A path can appear several times, for example once through
// its file watch and once through its folder.
void FileWatch::TakeChanges(std::vector<std::string>* paths, bool* all) {
  State& s = *state_;
  *all = s.fd < 0;
  if (s.fd < 0) return;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t size = read(s.fd, buffer, sizeof buffer);
    if (size < 0 && errno == EINTR) continue;
    // An empty queue ends the loop here, as read then fails with EAGAIN.
    if (size <= 0) break;
    for (ssize_t at = 0; at < size;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      // The name follows the fixed part of the event and ends with a zero; event.len includes the
      // padding after it, so it also leads to the next event.
      const char* name = event.len > 0 ? buffer + at + sizeof event : nullptr;
      if (event.mask & IN_Q_OVERFLOW) *all = true;
      s.Note(event.wd, name, paths);
      // The kernel has dropped this watch, for example because the file was deleted. Note runs
      // first, since it still needs the entry to report the path.
      if (event.mask & IN_IGNORED) s.file_paths.erase(event.wd);
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
  // A replaced file is a new one: watch it from now on.
  for (const std::string& path : *paths) s.WatchFile(path);
}

void FileWatch::State::Note(int wd, const char* name, std::vector<std::string>* paths) const {
  if (auto file = file_paths.find(wd); file != file_paths.end()) {
    paths->insert(paths->end(), file->second.begin(), file->second.end());
  }
  auto folder = folder_names.find(wd);
  if (folder == folder_names.end() || name == nullptr) return;
  if (auto entry = folder->second.find(name); entry != folder->second.end()) {
    paths->push_back(entry->second);
  }
}

}  // namespace grevik
