// The single-instance guard: one named mutex per machine that every server process takes at
// start and keeps until it ends, and the command-line switches that skip it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

 private:
  std::string name_;
  InstanceLock lock_;
};

// The program's arguments after the program name, for the switch tests.
void SetCommandLine(std::vector<std::string> args);
const std::vector<std::string>& CommandLine();
// Whether an argument is "-", "/" or "\" followed by word, letter case ignored.
bool FindCmdLineSwitch(std::string_view word);

// "Global\PellaroTavrin"; on or before 9 August 2019 the general/MutexName setting may name
// another.
std::string InstanceMutexName(TDateTime now);

// Takes the process's mutex (3 seconds at most) unless INSTALL, UNINSTALL or STOP is given.
// On failure ends the process with exit code 999 when asked to, otherwise returns false.
bool CaptureInstanceMutex(const std::string& name, bool end_on_failure);
// Releases the process's mutex, when it holds one.
void ReleaseInstanceMutex();

}  // namespace grevik
