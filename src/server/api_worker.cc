#include "server/api_worker.h"

#include <boost/asio/post.hpp>
#include <future>

#include "platform/thread_priority.h"

namespace grevik {

ApiWorker::ApiWorker() {
  boost::asio::post(pool_, [] { LowerThisThreadPriority(); });
}

ApiWorker::~ApiWorker() {
  pool_.join();
}

std::string ApiWorker::Run(std::function<std::string()> format) {
  std::packaged_task<std::string()> task(std::move(format));
  std::future<std::string> body = task.get_future();
  boost::asio::post(pool_, std::move(task));
  return body.get();
}

}  // namespace grevik
