// RegistryLock (the server state's registry_lock): the one re-entrant lock of every server table
// and of the traffic log.
#pragma once

#include <atomic>
#include <cassert>
#include <mutex>
#include <thread>

namespace grevik {

// A re-entrant mutex that, in builds with assertions (Debug, the sanitizer build), knows which
// thread holds it, so that a function that requires it can say so: AssertHeld() fails the
// assertion when the calling thread does not hold it. In Release it is the bare mutex.
class RegistryMutex {
 public:
  void lock() {
    mutex_.lock();
    Took();
  }
  bool try_lock() {
    if (!mutex_.try_lock()) return false;
    Took();
    return true;
  }
  void unlock() {
#ifndef NDEBUG
    if (--depth_ == 0) owner_.store(std::thread::id(), std::memory_order_relaxed);
#endif
    mutex_.unlock();
  }

  void AssertHeld() const {
#ifndef NDEBUG
    assert(owner_.load(std::memory_order_relaxed) == std::this_thread::get_id() &&
           "RegistryLock is not held by this thread");
#endif
  }

 private:
  void Took() {
#ifndef NDEBUG
    if (depth_++ == 0) owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
#endif
  }

  std::recursive_mutex mutex_;
#ifndef NDEBUG
  // Written only by the holder; any thread reads its own id here only while it holds the lock.
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;  // the holder's
#endif
};

}  // namespace grevik
