// WorkThread: one thread of its own that runs the jobs posted to it one after the other, in the
// order they came. The thread starts with the first job; a job that throws is not passed on.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace grevik {

class WorkThread {
 public:
  WorkThread() = default;
  // Runs the jobs that wait, then ends the thread.
  ~WorkThread();
  WorkThread(const WorkThread&) = delete;
  WorkThread& operator=(const WorkThread&) = delete;

  // Any thread.
  void Post(std::function<void()> job);
  // Returns once every job posted before the call has run. Not from a job.
  void Drain();

 private:
  void Run();

  std::mutex mutex_;  // guards what follows
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  bool running_job_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace grevik
