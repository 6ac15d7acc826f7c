// A file that this process writes and other processes may only read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace grevik {

// The error code that stands for "held by another writer" (the sharing violation).
constexpr int kSharingViolation = 32;

class SharedWriteFile {
 public:
  SharedWriteFile() = default;
  ~SharedWriteFile();
  SharedWriteFile(const SharedWriteFile&) = delete;
  SharedWriteFile& operator=(const SharedWriteFile&) = delete;

  // Opens (creating when missing) and takes the exclusive writer lock. Append keeps the content
  // and moves to the end; otherwise the file is emptied once the lock is held. Write-through
  // when direct. On failure returns false and sets *error: kSharingViolation when another
  // process holds the lock, otherwise the system's error code.
  bool Open(const std::string& path, bool append, bool direct, int* error);

  bool IsOpen() const { return handle_ != -1; }
  // One write call; false when it failed or wrote short.
  bool Write(const char* data, size_t size);
  bool Flush();
  bool Close();

 private:
  std::intptr_t handle_ = -1;  // the descriptor or handle; -1 when closed
};

}  // namespace grevik
