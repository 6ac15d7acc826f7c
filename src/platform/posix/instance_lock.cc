#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace grevik {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);

// 0 when the lock is held now, otherwise the error.
int TryLock(int fd) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

std::string InstanceLockFolder() {
  const char* folder = std::getenv("GREVIK_LOCK_DIR");
  if (folder && *folder) return folder;
  return access("/run/lock", W_OK) == 0 ? "/run/lock" : "/tmp";
}

std::string InstanceLockFileName(const std::string& name) {
  std::string file = name;
  for (char& c : file) {
    if (c == '\\' || c == '/') c = '_';
  }
  return InstanceLockFolder() + "/" + file + ".lock";
}

InstanceLock::InstanceLock(const std::string& name) : file_name_(InstanceLockFileName(name)) {
  handle_ = open(file_name_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // A lock file another user made (root's -START before the service's user) may be read-only
  // to us; flock works on a read-only descriptor all the same.
  if (handle_ < 0 && errno == EACCES) handle_ = open(file_name_.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle_ < 0) throw std::system_error(errno, std::generic_category(), file_name_);
}

InstanceLock::~InstanceLock() {
  close(handle_);
}

bool InstanceLock::Wait(int ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (int error = TryLock(handle_); error != 0; error = TryLock(handle_)) {
    auto now = std::chrono::steady_clock::now();
    if (error != EWOULDBLOCK || now >= deadline) return false;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(kPollInterval, deadline - now));
  }
  // Only another process's refusal message reads it: a failed write changes nothing else.
  std::string pid = std::to_string(getpid()) + "\n";
  [[maybe_unused]] bool written =
      ftruncate(handle_, 0) == 0 && pwrite(handle_, pid.data(), pid.size(), 0) >= 0;
  return true;
}

int InstanceLock::HolderProcessId() const {
  char text[16] = {};
  ssize_t n = pread(handle_, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  return std::atoi(text);
}

bool InstanceLock::Release() {
  return flock(handle_, LOCK_UN) == 0;
}

}  // namespace grevik
