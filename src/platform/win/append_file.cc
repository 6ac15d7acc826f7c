/*
 * Appends data to a file through a Windows handle, kept in handle_ as an integer with -1 for
 * closed. Open closes any earlier file first, and Write loops until all data is taken or a call
 * fails.
 */
#include "platform/append_file.h"

#include <windows.h>

#include <algorithm>

#include "platform/win/handle.h"

namespace grevik {

AppendFile::~AppendFile() {
  Close();
}

bool AppendFile::Open(const std::string& path) {
  Close();
  // FILE_APPEND_DATA alone: every write lands at the end, as with O_APPEND.
  HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  handle_ = FromHandle(file);
  return true;
}

bool AppendFile::Write(std::string_view data) {
  while (handle_ != -1 && !data.empty()) {
    DWORD n = 0;
    // WriteFile takes a 32-bit length, so 3 GiB go out as pieces of at most 1 GiB.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30));
    if (!WriteFile(AsHandle(handle_), data.data(), chunk, &n, nullptr) || n == 0) return false;
    data.remove_prefix(n);
  }
  // Empty data succeeds as long as a file is open.
  return handle_ != -1;
}

void AppendFile::Close() {
  if (handle_ == -1) return;
  CloseHandle(AsHandle(handle_));
  handle_ = -1;
}

}  // namespace grevik
