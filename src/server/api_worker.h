// ApiWorker: the thread that formats the API's bodies, at the lowest priority, so that a busy
// reader of the API takes CPU time only when the workstations' commands leave some. Copies
// under RegistryLock stay on the caller's thread: a low-priority thread holding the lock would
// keep the commands waiting.
#pragma once

#include <boost/asio/thread_pool.hpp>
#include <functional>
#include <string>

namespace grevik {

class ApiWorker {
 public:
  ApiWorker();
  ~ApiWorker();
  ApiWorker(const ApiWorker&) = delete;
  ApiWorker& operator=(const ApiWorker&) = delete;

  // Runs format on the worker and waits for its result (or exception), then for as long as
  // the result's size asks (25 MB a second), so that list bodies leave at a bounded pace.
  std::string Run(std::function<std::string()> format);

 private:
  boost::asio::thread_pool pool_{1};
};

}  // namespace grevik
