// The single-instance guard: one named mutex per machine that every serving process (desktop
// or service run) takes at start and keeps until it ends. Starts that only install, remove,
// start or stop the service never take it.
#pragma once

#include <string>

#include "platform/instance_lock.h"
#include "support/date_time.h"

namespace grevik {

// A named mutex, created not owned.
class TSimpleMutex {
 public:
  // Creates or opens the named mutex; throws when the system refuses.
  explicit TSimpleMutex(const std::string& name) : name_(name), lock_(name) {}

  // True only when ownership was obtained within ms milliseconds.
  bool Wait(int ms) { return lock_.Wait(ms); }
  // Gives up ownership; whether the system accepted.
  bool Release() { return lock_.Release(); }
  const std::string& Name() const { return name_; }
  const InstanceLock& lock() const { return lock_; }

 private:
  std::string name_;
  InstanceLock lock_;
};

// "Global\PellaroTavrin"; on or before 9 August 2019 the general/MutexName setting may name
// another.
std::string InstanceMutexName(TDateTime now);

// Takes the process's mutex (3 seconds at most). On failure ends the process with exit code
// 999 when asked to (after telling standard error which lock file is held, and by which
// process when it can be learnt, and ending the log's session), otherwise returns false.
bool CaptureInstanceMutex(const std::string& name, bool end_on_failure);
// Releases the process's mutex, when it holds one.
void ReleaseInstanceMutex();

}  // namespace grevik
