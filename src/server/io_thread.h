// An io_context with one thread of its own. Work placed on it never moves between threads: the
// thread that waits for a socket's readiness also runs its handler, and no two of its handlers
// run at the same time.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <thread>

namespace grevik {

// Runs io until it stops; a handler's escaping error is logged and the thread goes on.
void RunIoContext(boost::asio::io_context& io);

class IoThread {
 public:
  // Starts the thread.
  IoThread();
  // Stops the io_context and joins the thread; handlers still queued are destroyed unrun.
  ~IoThread();
  IoThread(const IoThread&) = delete;
  IoThread& operator=(const IoThread&) = delete;

  boost::asio::io_context& io() { return io_; }

 private:
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::thread thread_;
};

}  // namespace grevik
