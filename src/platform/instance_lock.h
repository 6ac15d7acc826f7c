// A machine-wide named lock, dropped by the system when the process dies. On Linux an exclusive
// flock on a file named after the lock, in $GREVIK_LOCK_DIR, else /run/lock, else /tmp; on
// Windows the named mutex itself.
#pragma once

#include <cstdint>
#include <string>

namespace grevik {

class InstanceLock {
 public:
  // Opens (creating when missing) the lock file or mutex without taking the lock. Throws
  // std::system_error when the file cannot be opened.
  explicit InstanceLock(const std::string& name);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // True when the lock was obtained within ms milliseconds (0 tries once). The holder of a
  // lock file writes its process id into it, so that a refused process can name it.
  bool Wait(int ms);
  // Gives the lock up; false when the system refused.
  bool Release();

  // The lock file; on Windows the mutex's name.
  const std::string& FileName() const { return file_name_; }
  // The process id the holder wrote; 0 when the file names none, and on Windows.
  int HolderProcessId() const;

 private:
  std::string file_name_;
  std::intptr_t handle_ = -1;  // the lock file's descriptor, or the mutex handle
};

// The folder of the lock files (Linux).
std::string InstanceLockFolder();
// The lock file of a name: "\" and "/" become "_", ".lock" is appended.
std::string InstanceLockFileName(const std::string& name);

}  // namespace grevik
