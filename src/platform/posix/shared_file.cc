/*
 * Holds a file open for writing under an exclusive flock. Open stores the descriptor in handle_
 * only after the lock and the positioning have succeeded, so the other methods find either a ready
 * file or -1.
 */
#include "platform/shared_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace grevik {

SharedWriteFile::~SharedWriteFile() {
  Close();
}

bool SharedWriteFile::Open(const std::string& path, bool append, bool direct, int* error) {
  Close();
  int flags = O_RDWR | O_CREAT | O_CLOEXEC | (direct ? O_DSYNC : 0);
  int fd = open(path.c_str(), flags, 0644);
  if (fd < 0) {
    *error = errno;
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    *error = (errno == EWOULDBLOCK) ? kSharingViolation : errno;
    close(fd);
    return false;
  }
  // Emptying waits for the lock; O_TRUNC in open would wipe a file that another writer holds.
  if (append ? lseek(fd, 0, SEEK_END) < 0 : ftruncate(fd, 0) != 0) {
    *error = errno;
    close(fd);
    return false;
  }
  handle_ = fd;
  return true;
}

bool SharedWriteFile::Write(const char* data, size_t size) {
  if (handle_ < 0) return false;
  ssize_t n = write(handle_, data, size);
  return n == static_cast<ssize_t>(size);
}

bool SharedWriteFile::Flush() {
  return handle_ >= 0 && fdatasync(handle_) == 0;
}

bool SharedWriteFile::Close() {
  if (handle_ < 0) return true;
  int fd = handle_;
  // Cleared before close, so a second Close can't hit a descriptor number reused since. Closing
  // also gives up the lock.
  handle_ = -1;
  return close(fd) == 0;
}

}  // namespace grevik
