#include "platform/file_io.h"

#include <windows.h>

#include <algorithm>

#include "platform/win/handle.h"

namespace grevik {
namespace {

HANDLE OpenForReading(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool WriteAll(HANDLE file, std::string_view data) {
  while (!data.empty()) {
    DWORD n = 0;
    // WriteFile takes a 32-bit length, so large data goes out in pieces of at most 1 GiB.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30));
    // A successful write of zero bytes counts as failure, or the loop would never end.
    if (!WriteFile(file, data.data(), chunk, &n, nullptr) || n == 0) return false;
    data.remove_prefix(n);
  }
  return true;
}

bool WriteNewFile(const std::string& path, std::string_view data, DWORD disposition) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = WriteAll(file, data) && FlushFileBuffers(file);
  return CloseHandle(file) && ok;
}

}  // namespace

bool ReadFileChangeStamp(const std::string& path, FileChangeStamp* out) {
  HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  if (!ok) return false;
  out->mtime_ns = FileTimeNs(info.ftLastWriteTime);
  out->ctime_ns = FileTimeNs(info.ftCreationTime);
  out->size = static_cast<long long>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  out->inode = static_cast<unsigned long long>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  out->device = info.dwVolumeSerialNumber;
  return true;
}

long long WallClockNs() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  return FileTimeNs(now);
}

bool WriteWholeFile(const std::string& path, std::string_view data) {
  const std::string temp = path + ".new";
  // When the second file cannot be written, the target is overwritten in place instead.
  if (!WriteNewFile(temp, data, CREATE_ALWAYS)) return WriteNewFile(path, data, CREATE_ALWAYS);
  if (MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  DeleteFileA(temp.c_str());
  return false;
}

bool ReadFileRange(const std::string& path, uint64_t offset, size_t size, std::string* out) {
  HANDLE file = OpenForReading(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  bool ok = SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != 0;
  out->resize(size);
  size_t done = 0;
  while (ok && done < size) {
    DWORD n = 0;
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
    ok = ReadFile(file, out->data() + done, chunk, &n, nullptr) != 0;
    // The end of the file is no error: 50 bytes asked for at offset 80 of a 100-byte file give 20
    // bytes and true.
    if (n == 0) break;
    done += n;
  }
  CloseHandle(file);
  out->resize(done);
  return ok;
}

}  // namespace grevik
