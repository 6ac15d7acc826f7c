/*
 * Keeps one file open for writing while other processes may read it. Opening first closes the file
 * held before, and the handle is stored only after the open, and the move to the end when
 * appending, have succeeded; -1 means closed, and writing or flushing then fails.
 */
#include "platform/shared_file.h"

#include <windows.h>

#include "platform/win/handle.h"

namespace grevik {

static_assert(kSharingViolation == ERROR_SHARING_VIOLATION);

SharedWriteFile::~SharedWriteFile() {
  Close();
}

bool SharedWriteFile::Open(const std::string& path, bool append, bool direct, int* error) {
  Close();
  // Others may read while this process writes; a second writer meets the sharing violation.
  HANDLE file = CreateFileA(
      path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, append ? OPEN_ALWAYS : CREATE_ALWAYS,
      FILE_ATTRIBUTE_NORMAL | (direct ? FILE_FLAG_WRITE_THROUGH : 0), nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = static_cast<int>(GetLastError());
    return false;
  }
  // INVALID_SET_FILE_POINTER can also be the low half of a valid position, so the last error
  // decides.
  if (append && SetFilePointer(file, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER &&
      GetLastError() != NO_ERROR) {
    *error = static_cast<int>(GetLastError());
    CloseHandle(file);
    return false;
  }
  handle_ = FromHandle(file);
  return true;
}

bool SharedWriteFile::Write(const char* data, size_t size) {
  if (handle_ == -1) return false;
  DWORD n = 0;
  return WriteFile(AsHandle(handle_), data, static_cast<DWORD>(size), &n, nullptr) && n == size;
}

bool SharedWriteFile::Flush() {
  return handle_ != -1 && FlushFileBuffers(AsHandle(handle_));
}

bool SharedWriteFile::Close() {
  if (handle_ == -1) return true;
  HANDLE file = AsHandle(handle_);
  // Reset before closing, so a repeated Close, as from the destructor, cannot close the handle
  // twice.
  handle_ = -1;
  return CloseHandle(file) != 0;
}

}  // namespace grevik
