#include "platform/file_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace grevik {
namespace {

constexpr size_t kPiece = 1 << 20;

}  // namespace

bool ForEachFileLine(const std::string& path, const std::function<void(std::string_view)>& line) {
  // Non-blocking, so that a FIFO put in the file's place cannot hold the reader.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return false;
  }
  std::vector<char> buffer(kPiece);
  std::string carried;  // a line that runs over the end of a piece
  bool ok = true;
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    std::string_view piece(buffer.data(), static_cast<size_t>(n));
    for (size_t eol; (eol = piece.find('\n')) != std::string_view::npos;) {
      if (carried.empty()) {
        line(piece.substr(0, eol));
      } else {
        carried.append(piece.substr(0, eol));
        line(carried);
        carried.clear();
      }
      piece.remove_prefix(eol + 1);
    }
    carried.append(piece);
  }
  close(fd);
  if (ok && !carried.empty()) line(carried);
  return ok;
}

}  // namespace grevik
