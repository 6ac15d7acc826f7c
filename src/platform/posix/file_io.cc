/*
 * Rewrites whole files, reads ranges and takes change stamps with direct system calls. A rewrite
 * fills a temporary file, syncs it and renames it over the target; only when no temporary file can
 * be made does it truncate and write the file itself. Both ways share WriteAll, which repeats
 * partial and interrupted writes.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace grevik {
namespace {

long long Nanoseconds(const timespec& t) {
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

bool WriteAll(int fd, std::string_view data) {
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteInPlace(const std::string& path, std::string_view data) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data);
  // close comes first in the condition so that the descriptor is released even after a failed
  // write; its own error also counts as failure.
  return close(fd) == 0 && ok;
}

}  // namespace

bool ReadFileChangeStamp(const std::string& path, FileChangeStamp* out) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  out->mtime_ns = Nanoseconds(st.st_mtim);
  out->ctime_ns = Nanoseconds(st.st_ctim);
  out->size = static_cast<long long>(st.st_size);
  out->inode = static_cast<unsigned long long>(st.st_ino);
  out->device = static_cast<unsigned long long>(st.st_dev);
  return true;
}

long long WallClockNs() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return Nanoseconds(ts);
}

bool WriteWholeFile(const std::string& path, std::string_view data) {
  std::string target = path;
  struct stat old;
  bool exists = stat(path.c_str(), &old) == 0;
  if (exists) {
    // rename would replace a link itself, so the temporary file is placed beside the resolved
    // target, which also keeps both on one file system.
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved) {
      target = resolved;
      free(resolved);
    }
  }
  std::string temp = target + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return WriteInPlace(path, data);
  if (exists) {
    // mkostemp creates the file with mode 0600, so other readers would lose access without this.
    fchmod(fd, old.st_mode & 07777);
    // Only root may give the file back to its owner; otherwise it stays ours.
    [[maybe_unused]] int owner_kept = fchown(fd, old.st_uid, old.st_gid);
  } else {
    fchmod(fd, 0644);
  }
  // The data is synced before the rename, so that the name does not come to point at content not
  // yet on disk.
  bool ok = WriteAll(fd, data) && fdatasync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok && rename(temp.c_str(), target.c_str()) == 0) return true;
  unlink(temp.c_str());
  return false;
}

bool ReadFileRange(const std::string& path, uint64_t offset, size_t size, std::string* out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out->resize(size);
  size_t done = 0;
  while (done < size) {
    // With offset 100 and size 50, a first read of 20 bytes makes the next one ask for 30 at 120.
    ssize_t n = pread(fd, out->data() + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  // An offset at or past the end gives an empty string and still true.
  out->resize(done);
  return true;
}

}  // namespace grevik
