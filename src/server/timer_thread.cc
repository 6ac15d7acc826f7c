#include "server/timer_thread.h"

#include <exception>
#include <string>

#include "log/log.h"
#include "support/safe_format.h"

namespace grevik {

namespace {

void LogCycleError(const std::string& message) {
  LogDebug("***** EXCEPTION1 ***** ");
  LogDebug(SafeFormat("Exception1.Message=%s", message));
}

template <typename Work>
void Guarded(const Work& work) {
  // An exception that left the thread's function would call std::terminate and end the whole
  // process, so both kinds are caught here.
  try {
    work();
  } catch (const std::exception& e) {
    LogCycleError(e.what());
  } catch (...) {
    LogCycleError("Unknown exception");
  }
}

}  // namespace

TTimerThread::TTimerThread(RegistryMutex& lock, std::chrono::milliseconds period)
    : registry_lock_(lock), period_(period) {}

TTimerThread::~TTimerThread() {
  Terminate();
  WaitFor();
}

void TTimerThread::Start() {
  thread_ = std::thread(&TTimerThread::Execute, this);
}

void TTimerThread::Terminate() {
  {
    std::lock_guard lock(mutex_);
    terminated_ = true;
  }
  wake_.notify_all();
}

void TTimerThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

bool TTimerThread::Sleep() {
  std::unique_lock lock(mutex_);
  // The predicate is tested before the first wait too, so a Terminate that came earlier is not
  // missed, and a spurious wake-up goes on waiting.
  return !wake_.wait_for(lock, period_, [this] { return terminated_; });
}

void TTimerThread::Execute() {
  while (Sleep()) {
    {
      std::lock_guard lock(registry_lock_);
      if (OnTimer) Guarded([this] { OnTimer(false); });
    }
    if (AfterTimer) Guarded(AfterTimer);
  }
}

}  // namespace grevik
