// TTimerThread: the maintenance thread. Every period it takes RegistryLock and calls OnTimer
// with NeedLock false; an error of OnTimer is logged and the thread goes on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "protocol/registry_lock.h"

namespace grevik {

class TTimerThread {
 public:
  using TimerEvent = std::function<void(bool need_lock)>;

  // Created stopped; Start runs it. lock must outlive it.
  explicit TTimerThread(RegistryMutex& lock,
                        std::chrono::milliseconds period = std::chrono::milliseconds(10000));
  // Terminates and waits for the thread.
  ~TTimerThread();
  TTimerThread(const TTimerThread&) = delete;
  TTimerThread& operator=(const TTimerThread&) = delete;

  // Set before Start; the thread reads it without a lock.
  TimerEvent OnTimer;
  // Called after each OnTimer with RegistryLock released, for work that must not hold up
  // commands; errors are logged as OnTimer's. Set before Start.
  std::function<void()> AfterTimer;

  void Start();
  // Asks the thread to stop. A wait in progress ends at once and no further cycle starts; a
  // cycle in progress runs to its end.
  void Terminate();
  // Waits until the thread has ended; at once when it never started. Not from OnTimer.
  void WaitFor();

 private:
  void Execute();
  // Waits one period; false when terminated.
  bool Sleep();

  RegistryMutex& registry_lock_;
  const std::chrono::milliseconds period_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool terminated_ = false;
  std::thread thread_;
};

}  // namespace grevik
