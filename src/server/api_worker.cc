#include "server/api_worker.h"

#include <boost/asio/post.hpp>
#include <chrono>
#include <future>
#include <thread>

#include "platform/thread_priority.h"

namespace grevik {
namespace {

// The pace of list bodies: 10,000 locks (2.6 MB) about ten times a second.
constexpr double kBodyBytesPerSecond = 25e6;

}  // namespace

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
  std::string text = body.get();
  // The caller, the thread that answers the long lists, pauses after a long body: a reader that
  // asks without pause would otherwise take the cores (the send, its own receive) from the
  // workstations.
  std::this_thread::sleep_for(
      std::chrono::duration<double>(static_cast<double>(text.size()) / kBodyBytesPerSecond));
  return text;
}

}  // namespace grevik
