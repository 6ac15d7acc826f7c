/*
 * Stop signals and RequestStop both fulfil one promise, which WaitForStop blocks on, while the
 * pool's threads run io_ from construction until the destructor.
 */
#include "server/server_run.h"

#include <algorithm>
#include <csignal>

#include "log/log.h"
#include "log/report_exception.h"
#include "platform/descriptor_limit.h"
#include "platform/stop_signals.h"
#include "server/io_thread.h"

namespace grevik {

ServerRun::ServerRun(OperatorView& view)
    : work_(boost::asio::make_work_guard(io_)),
      signals_(io_),
      pool_(std::max(2u, std::thread::hardware_concurrency())),
      form_(io_, view) {
  RaiseDescriptorLimit();
  AddStopSignals(signals_);
  WaitForSignal();
  // Started last, when form_ is built and the signal wait is pending; work_ keeps the threads
  // running while io_ is idle.
  for (std::thread& thread : pool_) thread = std::thread(RunIoContext, std::ref(io_));
}

ServerRun::~ServerRun() {
  io_.stop();
  for (std::thread& thread : pool_) thread.join();
}

void ServerRun::WaitForSignal() {
  signals_.async_wait([this](const boost::system::error_code& error, int signal) {
    if (error) return;
    if (IsIgnoredSignal(signal)) {
      LogNote("SIGHUP received: ignored ");
      // A wait delivers one signal, so it must be renewed here.
      return WaitForSignal();
    }
    RequestStop();
  });
}

std::string ServerRun::Create() {
  try {
    form_.FormCreate();
    return {};
  } catch (const std::exception& e) {
    ReportException("FormCreate", &e);
    return e.what();
  }
}

void ServerRun::RequestStop() {
  // Fulfilling a promise twice would throw.
  std::call_once(stop_once_, [this] { stop_requested_.set_value(); });
}

void ServerRun::WaitForStop() {
  // Call once per run: a second get_future throws.
  stop_requested_.get_future().wait();
}

void ServerRun::Destroy() {
  form_.FormDestroy();
}

}  // namespace grevik
