#include "platform/file_inside.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

namespace grevik {
namespace {

// Names the system takes for devices in any folder, also with an extension ("nul.txt").
constexpr std::array<std::string_view, 22> kDeviceNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

bool IsDeviceName(std::string_view part) {
  std::string base(part.substr(0, part.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return std::find(kDeviceNames.begin(), kDeviceNames.end(), base) != kDeviceNames.end();
}

// One name of the path: no "." or "..", no stream (":"), no character the system reads
// specially, no device, and no trailing dot or blank, which the system would drop.
bool IsPlainName(std::string_view part) {
  if (part.empty() || part == "." || part == "..") return false;
  if (part.back() == '.' || part.back() == ' ') return false;
  for (char c : part) {
    if (static_cast<unsigned char>(c) < 32 ||
        std::string_view("<>:\"|?*").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return !IsDeviceName(part);
}

// The names of relative, split at "/" and "\"; false when one is not plain.
bool SplitPlain(const std::string& relative, std::vector<std::string>* parts) {
  size_t at = relative.find_first_not_of("/\\");
  while (at != std::string::npos) {
    size_t end = relative.find_first_of("/\\", at);
    std::string part = relative.substr(at, end == std::string::npos ? end : end - at);
    if (!IsPlainName(part)) return false;
    parts->push_back(std::move(part));
    at = end == std::string::npos ? end : relative.find_first_not_of("/\\", end);
  }
  return !parts->empty();
}

// The path the system resolved for an open handle; empty when it cannot tell.
std::string FinalPath(HANDLE handle) {
  std::string path(MAX_PATH, '\0');
  DWORD n = GetFinalPathNameByHandleA(handle, path.data(), static_cast<DWORD>(path.size()), 0);
  if (n >= path.size()) {
    path.resize(n + 1);
    n = GetFinalPathNameByHandleA(handle, path.data(), static_cast<DWORD>(path.size()), 0);
  }
  path.resize(n < path.size() ? n : 0);
  return path;
}

std::string FolderFinalPath(const std::string& folder) {
  HANDLE handle =
      CreateFileA(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::string();
  std::string path = FinalPath(handle);
  CloseHandle(handle);
  return path;
}

bool SameTextNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

NativeFile OpenFileInside(const std::string& folder, const std::string& relative) {
  std::vector<std::string> parts;
  if (!SplitPlain(relative, &parts)) return INVALID_HANDLE_VALUE;
  std::string path = folder;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  // No reparse point on the way: a junction or link could lead anywhere.
  for (size_t i = 0; i < parts.size(); ++i) {
    path += parts[i];
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      return INVALID_HANDLE_VALUE;
    }
    const bool last = i + 1 == parts.size();
    if (last == ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) return INVALID_HANDLE_VALUE;
    if (!last) path += '\\';
  }
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  // What was opened must be a plain disk file whose resolved path lies below the folder's.
  BY_HANDLE_FILE_INFORMATION info;
  const std::string root = FolderFinalPath(folder);
  const std::string opened = FinalPath(file);
  bool inside =
      GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
      !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
      !root.empty() && opened.size() > root.size() + 1 &&
      SameTextNoCase(std::string_view(opened).substr(0, root.size()), root) &&
      (opened[root.size()] == '\\' || root.back() == '\\');
  if (inside) return file;
  CloseHandle(file);
  return INVALID_HANDLE_VALUE;
}

bool ReadFileInside(const std::string& folder, const std::string& relative, size_t max_bytes,
                    std::string* out) {
  HANDLE file = OpenFileInside(folder, relative);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  bool fits = GetFileSizeEx(file, &size) && static_cast<uint64_t>(size.QuadPart) <= max_bytes;
  if (fits && out) {
    const size_t expected = static_cast<size_t>(size.QuadPart);
    // One byte more than the size shows a file that grew meanwhile.
    out->resize(expected + 1);
    size_t got = 0;
    for (DWORD n = 0;
         got < out->size() &&
         ReadFile(file, out->data() + got, static_cast<DWORD>(out->size() - got), &n, nullptr) &&
         n > 0;) {
      got += n;
    }
    out->resize(got);
    fits = got == expected;
  }
  CloseHandle(file);
  return fits;
}

}  // namespace grevik
