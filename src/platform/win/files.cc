/*
 * Checks, reads, creates and deletes files by path through the ANSI Win32 calls. The existence
 * checks and FileStamp treat a failing attribute query as a missing path. CreateNewFile and
 * RemoveFile put the system's message in *error and leave it alone on success.
 */
#include "platform/files.h"

#include <windows.h>

#include "platform/win/handle.h"

namespace grevik {
namespace {

bool Attributes(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA* data) {
  return !path.empty() && GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, data) != 0;
}

// WriteFile takes a 32-bit count, so data goes out in pieces of at most 1 GiB: 2.5 GiB takes three
// full writes. A write that succeeds with no bytes ends the loop, which would otherwise spin.
bool WriteAll(HANDLE file, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    DWORD n = 0;
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 30));
    if (!WriteFile(file, data.data() + done, chunk, &n, nullptr) || n == 0) return false;
    done += n;
  }
  return true;
}

}  // namespace

bool FileExists(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return Attributes(path, &data) && !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return Attributes(path, &data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool CreateFolder(const std::string& path) {
  if (DirectoryExists(path)) return true;
  // The second look turns a failure into success when another process made the folder in between.
  return CreateDirectoryA(path.c_str(), nullptr) != 0 || DirectoryExists(path);
}

bool ReadWholeFile(const std::string& path, std::string* out) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // A failed open leaves *out as it was; a failed read leaves the part read so far.
  out->clear();
  char buffer[65536];
  bool ok = true;
  for (DWORD n = 0;; out->append(buffer, n)) {
    if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
      ok = false;
      break;
    }
    if (n == 0) break;
  }
  CloseHandle(file);
  return ok;
}

bool PathExists(const std::string& path) {
  return !path.empty() && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool CreateNewFile(const std::string& path, const std::string& data, std::string* error) {
  // CREATE_NEW fails on an existing path, so the deletion below can only hit a file made here.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = SystemErrorText(GetLastError());
    return false;
  }
  bool ok = WriteAll(file, data);
  // Taken before CloseHandle, which may replace the thread's last error.
  DWORD write_error = ok ? 0 : GetLastError();
  if (!CloseHandle(file) && ok) {
    ok = false;
    write_error = GetLastError();
  }
  if (ok) return true;
  *error = SystemErrorText(write_error);
  DeleteFileA(path.c_str());
  return false;
}

bool RemoveFile(const std::string& path, std::string* error) {
  if (DeleteFileA(path.c_str())) return true;
  *error = SystemErrorText(GetLastError());
  return false;
}

bool FileStamp(const std::string& path, long long* mtime_ns, long long* size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!Attributes(path, &data)) return false;
  *mtime_ns = FileTimeNs(data.ftLastWriteTime);
  *size = static_cast<long long>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  return true;
}

}  // namespace grevik
