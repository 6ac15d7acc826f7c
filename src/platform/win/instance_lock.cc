#include "platform/instance_lock.h"

#include <windows.h>

#include <system_error>

#include "platform/win/handle.h"

namespace grevik {

std::string InstanceLockFolder() {
  return std::string();
}

std::string InstanceLockFileName(const std::string& name) {
  return name;
}

InstanceLock::InstanceLock(const std::string& name) : file_name_(name) {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), name);
  }
  handle_ = FromHandle(mutex);
}

InstanceLock::~InstanceLock() {
  CloseHandle(AsHandle(handle_));
}

// A mutex left by a process that died is handed over abandoned: it is ours all the same.
bool InstanceLock::Wait(int ms) {
  DWORD result = WaitForSingleObject(AsHandle(handle_), static_cast<DWORD>(ms));
  return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

int InstanceLock::HolderProcessId() const {
  return 0;
}

bool InstanceLock::Release() {
  return ReleaseMutex(AsHandle(handle_)) != 0;
}

}  // namespace grevik
