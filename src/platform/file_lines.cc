#include "platform/file_lines.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/posix/regular_file.h"

namespace grevik {
namespace {

constexpr size_t kPiece = 1 << 20;

}  // namespace

bool ForEachFileLine(const std::string& path, const std::function<void(std::string_view)>& line) {
  std::string error;
  return ForEachFileLine(path, std::numeric_limits<size_t>::max(), line, &error);
}

bool ForEachFileLine(const std::string& path, size_t max_size,
                     const std::function<void(std::string_view)>& line, std::string* error) {
  const int fd = OpenRegularFile(path, max_size, error);
  if (fd < 0) return false;
  bool ok = true;
  std::vector<char> buffer(kPiece);
  std::string carried;  // a line that runs over the end of a piece
  size_t total = 0;
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) *error = std::strerror(errno);
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    total += static_cast<size_t>(n);
    if (total > max_size) {
      *error = LargerThanText(max_size);
      ok = false;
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
