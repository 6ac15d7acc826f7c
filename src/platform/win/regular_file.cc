/*
 * Reads a file on disk from start to end through one handle, which the object owns from a
 * successful Open until its destructor. Open stores handle and size only after its checks pass, so
 * a failed call changes neither.
 */
#include "platform/regular_file.h"

#include <windows.h>

#include <algorithm>

#include "platform/win/handle.h"

namespace grevik {

RegularFile::~RegularFile() {
  if (handle_ != -1) CloseHandle(AsHandle(handle_));
}

bool RegularFile::Open(const std::string& path, std::string* error) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = SystemErrorText(GetLastError());
    return false;
  }
  // A pipe or a device such as CON is no file on disk; a folder does not open without
  // backup semantics.
  LARGE_INTEGER size{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) {
    *error = "not a regular file";
    CloseHandle(file);
    return false;
  }
  handle_ = FromHandle(file);
  size_ = static_cast<unsigned long long>(size.QuadPart);
  return true;
}

long long RegularFile::Read(char* buffer, size_t size, std::string* error) {
  DWORD n = 0;
  // ReadFile counts in 32 bits, so a request above 1 GiB comes back short. For a nonzero size, 0
  // means the end of the file.
  const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
  if (ReadFile(AsHandle(handle_), buffer, chunk, &n, nullptr)) return n;
  *error = SystemErrorText(GetLastError());
  return -1;
}

}  // namespace grevik
