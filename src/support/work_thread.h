// WorkThread: one thread of its own that runs the jobs posted to it one after the other, in the
// order they came (a Boost.Asio pool of one thread). A job that throws is not passed on.
#pragma once

#include <boost/asio/thread_pool.hpp>
#include <functional>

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
  boost::asio::thread_pool pool_{1};
};

}  // namespace grevik
