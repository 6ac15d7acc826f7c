#include "support/work_thread.h"

#include <boost/asio/post.hpp>
#include <exception>
#include <future>

namespace grevik {

WorkThread::~WorkThread() {
  pool_.join();
}

void WorkThread::Post(std::function<void()> job) {
  boost::asio::post(pool_, [job = std::move(job)] {
    try {
      job();
    } catch (const std::exception&) {
      // A job reports its own errors; the thread goes on with the next.
    }
  });
}

void WorkThread::Drain() {
  std::promise<void> done;
  std::future<void> all_before = done.get_future();
  boost::asio::post(pool_, [&done] { done.set_value(); });
  all_before.wait();
}

}  // namespace grevik
