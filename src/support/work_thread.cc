#include "support/work_thread.h"

#include <exception>

namespace grevik {

WorkThread::~WorkThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

void WorkThread::Post(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
  if (!thread_.joinable()) thread_ = std::thread(&WorkThread::Run, this);
  changed_.notify_all();
}

void WorkThread::Drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return jobs_.empty() && !running_job_; });
}

void WorkThread::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    running_job_ = true;
    lock.unlock();
    try {
      job();
    } catch (const std::exception&) {
      // A job reports its own errors; the thread goes on with the next.
    }
    job = nullptr;  // what it held goes before the next job starts
    lock.lock();
    running_job_ = false;
    changed_.notify_all();
  }
}

}  // namespace grevik
