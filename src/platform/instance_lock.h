// A machine-wide named lock: an exclusive flock on a file named after the lock, in
// $GREVIK_LOCK_DIR, else /run/lock, else /tmp. The kernel drops the lock when the process dies.
#pragma once

#include <string>

namespace grevik {

class InstanceLock {
 public:
  // Opens (creating when missing) the lock file without taking the lock. Throws
  // std::system_error when the file cannot be opened.
  explicit InstanceLock(const std::string& name);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // True when the lock was obtained within ms milliseconds (polled; 0 tries once). The holder
  // writes its process id into the file, so that a refused process can name it.
  bool Wait(int ms);
  // Gives the lock up; false when the system refused.
  bool Release();

  const std::string& FileName() const { return file_name_; }
  // The process id the holder wrote; 0 when the file names none.
  int HolderProcessId() const;

 private:
  std::string file_name_;
  int fd_ = -1;
};

// The folder of the lock files.
std::string InstanceLockFolder();
// The lock file of a name: "\" and "/" become "_", ".lock" is appended.
std::string InstanceLockFileName(const std::string& name);

}  // namespace grevik
