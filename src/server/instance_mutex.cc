/*
 * Holds the process's named mutex and its arguments in function-local statics. SetCommandLine has
 * to run before CaptureInstanceMutex, which otherwise finds no switch and takes the mutex. A
 * captured mutex stays in its static until ReleaseInstanceMutex drops it.
 */
#include "server/instance_mutex.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "log/log.h"
#include "support/ansi.h"
#include "support/safe_format.h"
#include "support/settings.h"

namespace grevik {

namespace {

constexpr char kDefaultMutexName[] = "Global\\PellaroTavrin";
constexpr int kCaptureWaitMs = 3000;
constexpr int kExitInstanceRunning = 999;

std::vector<std::string>& Arguments() {
  static std::vector<std::string> args;
  return args;
}

// The mutex this process owns; touched only by the main thread at start and end.
std::unique_ptr<TSimpleMutex>& InstanceMutex() {
  static std::unique_ptr<TSimpleMutex> mutex;
  return mutex;
}

bool Refuse(bool end_on_failure) {
  // std::exit destroys statics but not the locals of the calling functions.
  if (end_on_failure) std::exit(kExitInstanceRunning);
  return false;
}

}  // namespace

void SetCommandLine(std::vector<std::string> args) {
  Arguments() = std::move(args);
}

const std::vector<std::string>& CommandLine() {
  return Arguments();
}

bool FindCmdLineSwitch(std::string_view word) {
  for (const std::string& arg : CommandLine()) {
    // The size test skips empty arguments and a lone dash. The whole rest must match: "/stop"
    // matches STOP, "--stop" does not.
    if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/' && arg[0] != '\\')) continue;
    if (AnsiSameText(std::string_view(arg).substr(1), word)) return true;
  }
  return false;
}

std::string InstanceMutexName(TDateTime now) {
  TDateTime last_configurable = 0;
  EncodeDate(2019, 8, 9, &last_configurable);
  // floor drops the time of day, so the setting still counts late on the last day itself.
  if (std::floor(now) > last_configurable) return kDefaultMutexName;
  return ReadIniString("general", "MutexName", kDefaultMutexName);
}

bool CaptureInstanceMutex(const std::string& name, bool end_on_failure) {
  if (FindCmdLineSwitch("INSTALL") || FindCmdLineSwitch("UNINSTALL") || FindCmdLineSwitch("STOP")) {
    return true;
  }
  std::unique_ptr<TSimpleMutex>& mutex = InstanceMutex();
  // A mutex kept from an earlier call is used again, and the new name then serves only the log
  // lines.
  if (!mutex) {
    try {
      mutex = std::make_unique<TSimpleMutex>(name);
    } catch (const std::exception&) {
    }
  }
  if (!mutex) {
    LogNote(SafeFormat("Can't create Mutex: Name=%s -> Exit", name));
    return Refuse(end_on_failure);
  }
  LogNote(SafeFormat("Create Mutex: Name=%s", name));
  if (!mutex->Wait(kCaptureWaitMs)) {
    LogNote(SafeFormat("Can't capture Mutex: Name=%s -> Exit", name));
    // Dropped because it is not owned: ReleaseInstanceMutex then has nothing to release, and a
    // later call starts afresh.
    mutex.reset();
    return Refuse(end_on_failure);
  }
  return true;
}

void ReleaseInstanceMutex() {
  std::unique_ptr<TSimpleMutex>& mutex = InstanceMutex();
  if (!mutex) return;
  mutex->Release();
  // Name belongs to the mutex object, so this line has to precede the reset.
  LogNote(SafeFormat("Release Mutex: Name=%s ", mutex->Name()));
  mutex.reset();
}

}  // namespace grevik
