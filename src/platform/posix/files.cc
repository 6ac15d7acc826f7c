#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/posix/regular_file.h"

namespace grevik {

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateFolder(const std::string& path) {
  if (DirectoryExists(path)) return true;
  // Another process may make the folder between the check and mkdir, so EEXIST counts as success
  // if a folder is there now. Only the last level is created; a missing parent is a failure.
  return mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && DirectoryExists(path));
}

bool ReadWholeFile(const std::string& path, std::string* out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A file that can't be opened leaves out as it was; a read error later leaves the part read so
  // far.
  out->clear();
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return n == 0;
    }
    out->append(buffer, static_cast<size_t>(n));
  }
}

std::string LargerThanText(size_t max_size) {
  return "larger than " + std::to_string(max_size) + " bytes";
}

int OpenRegularFile(const std::string& path, size_t max_size, std::string* error) {
  // Opened without waiting for a writer: a FIFO would otherwise block here.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    return -1;
  }
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  if (!ok) {
    *error = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    *error = "not a regular file";
    ok = false;
  } else if (static_cast<unsigned long long>(st.st_size) > max_size) {
    *error = LargerThanText(max_size);
    ok = false;
  }
  if (ok) return fd;
  close(fd);
  return -1;
}

bool ReadRegularFile(const std::string& path, size_t max_size, std::string* out,
                     std::string* error) {
  out->clear();
  int fd = OpenRegularFile(path, max_size, error);
  bool ok = fd >= 0;
  char buffer[65536];
  // The file may grow while it is read; one byte beyond the limit tells.
  while (ok) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) *error = std::strerror(errno);
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    out->append(buffer, static_cast<size_t>(n));
    if (out->size() > max_size) {
      *error = LargerThanText(max_size);
      ok = false;
    }
  }
  if (fd >= 0) close(fd);
  if (!ok) out->clear();
  return ok;
}

bool PathExists(const std::string& path) {
  struct stat st;
  // lstat looks at a symbolic link itself, so a link whose target is missing still counts as
  // existing.
  return !path.empty() && lstat(path.c_str(), &st) == 0;
}

bool CreateNewFile(const std::string& path, const std::string& data, std::string* error) {
  // O_EXCL makes the call fail when the path already exists, so nothing is overwritten and the
  // unlink below follows only a creation by this call.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // A write that returns 0 need not set errno; EIO then stands in, so that the short file is not
  // taken for a success.
  int write_error = done == data.size() ? 0 : errno ? errno : EIO;
  // close can report a delayed write error. An earlier error is kept, as it is the cause.
  if (close(fd) != 0 && write_error == 0) write_error = errno;
  if (write_error == 0) return true;
  *error = std::strerror(write_error);
  unlink(path.c_str());
  return false;
}

bool RemoveFile(const std::string& path, std::string* error) {
  if (unlink(path.c_str()) == 0) return true;
  *error = std::strerror(errno);
  return false;
}

// Follows symbolic links, and leaves both outputs unchanged on failure.
bool FileStamp(const std::string& path, long long* mtime_ns, long long* size) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  *mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  *size = static_cast<long long>(st.st_size);
  return true;
}

}  // namespace grevik
