#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace grevik {

RegularFile::~RegularFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

bool RegularFile::Open(const std::string& path, std::string* error) {
  // Opened without waiting for a writer: a FIFO would otherwise block here.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  struct stat st;
  const bool examined = fstat(fd, &st) == 0;
  if (!examined || !S_ISREG(st.st_mode)) {
    *error = examined ? "not a regular file" : std::strerror(errno);
    close(fd);
    return false;
  }
  handle_ = fd;
  size_ = static_cast<unsigned long long>(st.st_size);
  return true;
}

long long RegularFile::Read(char* buffer, size_t size, std::string* error) {
  for (;;) {
    const ssize_t n = read(static_cast<int>(handle_), buffer, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    *error = std::strerror(errno);
    return -1;
  }
}

}  // namespace grevik
