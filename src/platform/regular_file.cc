#include "platform/regular_file.h"

#include <limits>
#include <vector>

namespace grevik {
namespace {

constexpr size_t kPiece = 1 << 20;

std::string LargerThanText(size_t max_size) {
  return "larger than " + std::to_string(max_size) + " bytes";
}

}  // namespace

bool ReadRegularFile(const std::string& path, size_t max_size, std::string* out,
                     std::string* error) {
  out->clear();
  RegularFile file;
  if (!file.Open(path, error)) return false;
  const std::string too_large = LargerThanText(max_size);
  if (file.size() > max_size) {
    *error = too_large;
    return false;
  }
  char buffer[65536];
  // The file may grow while it is read; one byte beyond the limit tells.
  for (long long n; (n = file.Read(buffer, sizeof buffer, error)) != 0;) {
    if (n > 0) out->append(buffer, static_cast<size_t>(n));
    if (n > 0 && out->size() <= max_size) continue;
    if (n > 0) *error = too_large;
    out->clear();
    return false;
  }
  return true;
}

bool ForEachFileLine(const std::string& path, const std::function<void(std::string_view)>& line) {
  std::string error;
  return ForEachFileLine(path, std::numeric_limits<size_t>::max(), line, &error);
}

bool ForEachFileLine(const std::string& path, size_t max_size,
                     const std::function<void(std::string_view)>& line, std::string* error) {
  RegularFile file;
  if (!file.Open(path, error)) return false;
  if (file.size() > max_size) {
    *error = LargerThanText(max_size);
    return false;
  }
  std::vector<char> buffer(kPiece);
  std::string carried;  // a line that runs over the end of a piece
  size_t total = 0;
  long long n;
  while ((n = file.Read(buffer.data(), buffer.size(), error)) > 0) {
    total += static_cast<size_t>(n);
    if (total > max_size) {
      *error = LargerThanText(max_size);
      return false;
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
  if (n < 0) return false;
  if (!carried.empty()) line(carried);
  return true;
}

}  // namespace grevik
