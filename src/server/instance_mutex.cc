#include "server/instance_mutex.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "log/log.h"
#include "support/safe_format.h"
#include "support/settings.h"

namespace grevik {

namespace {

constexpr char kDefaultMutexName[] = "Global\\PellaroTavrin";
constexpr int kCaptureWaitMs = 3000;
constexpr int kExitInstanceRunning = 999;

// The mutex this process owns; touched only by the main thread at start and end.
std::unique_ptr<TSimpleMutex>& InstanceMutex() {
  static std::unique_ptr<TSimpleMutex> mutex;
  return mutex;
}

// Tells the administrator at the terminal why, then ends with the log's session end.
bool Refuse(bool end_on_failure, const std::string& reason) {
  if (!end_on_failure) return false;
  std::fprintf(stderr, "%s\n", reason.c_str());
  FreeGlobalLog();
  std::exit(kExitInstanceRunning);
}

std::string HeldText(const TSimpleMutex& mutex) {
  const int holder = mutex.lock().HolderProcessId();
  std::string by = holder > 0 ? SafeFormat(" (process %d)", holder) : std::string();
  return SafeFormat("Another server holds %s%s: this one ends (exit code %d)",
                    mutex.lock().FileName(), by, kExitInstanceRunning);
}

}  // namespace

std::string InstanceMutexName(TDateTime now) {
  TDateTime last_configurable = 0;
  EncodeDate(2019, 8, 9, &last_configurable);
  if (std::floor(now) > last_configurable) return kDefaultMutexName;
  return ReadIniString("general", "MutexName", kDefaultMutexName);
}

bool CaptureInstanceMutex(const std::string& name, bool end_on_failure) {
  std::unique_ptr<TSimpleMutex>& mutex = InstanceMutex();
  std::string create_error;
  if (!mutex) {
    try {
      mutex = std::make_unique<TSimpleMutex>(name);
    } catch (const std::exception& e) {
      create_error = e.what();
    }
  }
  if (!mutex) {
    LogNote(SafeFormat("Can't create Mutex: Name=%s -> Exit", name));
    return Refuse(end_on_failure,
                  SafeFormat("Can't create the single-instance lock %s (exit code %d)",
                             create_error, kExitInstanceRunning));
  }
  LogNote(SafeFormat("Create Mutex: Name=%s", name));
  if (!mutex->Wait(kCaptureWaitMs)) {
    LogNote(SafeFormat("Can't capture Mutex: Name=%s -> Exit", name));
    std::string held = HeldText(*mutex);
    mutex.reset();
    return Refuse(end_on_failure, held);
  }
  return true;
}

void ReleaseInstanceMutex() {
  std::unique_ptr<TSimpleMutex>& mutex = InstanceMutex();
  if (!mutex) return;
  mutex->Release();
  LogNote(SafeFormat("Release Mutex: Name=%s ", mutex->Name()));
  mutex.reset();
}

}  // namespace grevik
