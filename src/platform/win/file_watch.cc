#include "platform/file_watch.h"

#include <windows.h>

#include <algorithm>

#include "platform/file_io.h"

namespace grevik {
namespace {

constexpr DWORD kFolderChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE |
                                 FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_ATTRIBUTES;

}  // namespace

// A change notification tells that something in a folder changed, not what: of a signalled
// folder, the watched files whose stamp differs from the last look count as changed, so that
// the program's own writes beside them (the connection list, the logs) do not. A rewrite of
// the same size within one tick of the file clock (NTFS: at most about 16 ms) goes unseen.
struct FileWatch::State {
  struct File {
    std::string path;
    FileChangeStamp stamp;  // zero while the file does not exist
  };
  struct Folder {
    std::string path;
    HANDLE notification;
    std::vector<File> files;
  };
  // Owns the notification handles, which stay open until the destructor closes them.
  std::vector<Folder> folders;
};

FileWatch::FileWatch() : state_(std::make_unique<State>()) {}

FileWatch::~FileWatch() {
  for (State::Folder& folder : state_->folders) FindCloseChangeNotification(folder.notification);
}

bool FileWatch::Add(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  auto known = std::find_if(state_->folders.begin(), state_->folders.end(),
                            [&](const State::Folder& f) { return f.path == folder; });
  if (known == state_->folders.end()) {
    HANDLE notification = FindFirstChangeNotificationA(folder.c_str(), FALSE, kFolderChanges);
    if (notification == INVALID_HANDLE_VALUE) return false;
    state_->folders.push_back({folder, notification, {}});
    known = state_->folders.end() - 1;
  }
  const bool watched = std::any_of(known->files.begin(), known->files.end(),
                                   [&](const State::File& f) { return f.path == path; });
  if (!watched) {
    State::File file{path, {}};
    ReadFileChangeStamp(path, &file.stamp);
    known->files.push_back(std::move(file));
  }
  return true;
}

bool FileWatch::Wait(int timeout_ms) {
  std::vector<HANDLE> handles;
  for (const State::Folder& folder : state_->folders) handles.push_back(folder.notification);
  // The system waits on 1 to 64 handles; otherwise this sleeps out the time and returns false,
  // though TakeChanges, testing folder by folder, can still find changes.
  if (handles.empty() || handles.size() > MAXIMUM_WAIT_OBJECTS) {
    Sleep(static_cast<DWORD>(timeout_ms));
    return false;
  }
  const DWORD signalled =
      WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeout_ms);
  // Timeout and failure codes lie above the handle range and give false.
  return signalled < WAIT_OBJECT_0 + handles.size();
}

void FileWatch::TakeChanges(std::vector<std::string>* paths, bool* all) {
  *all = false;
  for (State::Folder& folder : state_->folders) {
    if (WaitForSingleObject(folder.notification, 0) != WAIT_OBJECT_0) continue;
    // Armed again before the files are looked at, so no later change is missed.
    if (!FindNextChangeNotification(folder.notification)) *all = true;
    for (State::File& file : folder.files) {
      FileChangeStamp now;
      if (!ReadFileChangeStamp(file.path, &now)) now = {};
      if (now == file.stamp) continue;
      file.stamp = now;
      paths->push_back(file.path);
    }
  }
}

}  // namespace grevik
