#include "platform/file_inside.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>

namespace grevik {
namespace {

// O_NONBLOCK: a FIFO must not hold the caller until a writer comes.
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// Set once openat2 has been refused (an old kernel or a sandbox that does not know it).
std::atomic<bool> g_no_openat2{false};

// The descriptor when it is a regular file; closes it otherwise.
int KeepRegularFile(int fd) {
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
  close(fd);
  return -1;
}

bool RealPath(const std::string& path, std::string* out) {
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  if (!resolved) return false;
  *out = resolved.get();
  return true;
}

}  // namespace

NativeFile OpenFileInside(const std::string& folder, const std::string& relative) {
  if (g_no_openat2.load(std::memory_order_relaxed)) {
    return OpenFileInsideByRealPath(folder, relative);
  }
  size_t start = relative.find_first_not_of('/');
  if (start == std::string::npos) return -1;
  int dir = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  open_how how{};
  how.flags = kOpenFlags;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  int fd = static_cast<int>(syscall(SYS_openat2, dir, relative.c_str() + start, &how, sizeof how));
  int error = errno;
  close(dir);
  if (fd < 0 && (error == ENOSYS || error == EPERM)) {
    g_no_openat2.store(true, std::memory_order_relaxed);
    return OpenFileInsideByRealPath(folder, relative);
  }
  return KeepRegularFile(fd);
}

bool ReadFileInside(const std::string& folder, const std::string& relative, size_t max_bytes,
                    std::string* out) {
  int fd = OpenFileInside(folder, relative);
  if (fd < 0) return false;
  struct stat st;
  bool fits = fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) <= max_bytes;
  if (fits && out) {
    const size_t size = static_cast<size_t>(st.st_size);
    // One byte more than the size shows a file that grew meanwhile.
    out->resize(size + 1);
    size_t got = 0;
    for (ssize_t n;
         got < out->size() && (n = read(fd, out->data() + got, out->size() - got)) > 0;) {
      got += static_cast<size_t>(n);
    }
    out->resize(got);
    fits = got == size;
  }
  close(fd);
  return fits;
}

int OpenFileInsideByRealPath(const std::string& folder, const std::string& relative) {
  std::string root;
  std::string file;
  if (!RealPath(folder, &root) || !RealPath(folder + "/" + relative, &file)) return -1;
  if (root.back() != '/') root += '/';
  if (file.compare(0, root.size(), root) != 0) return -1;
  return KeepRegularFile(open(file.c_str(), kOpenFlags));
}

}  // namespace grevik
