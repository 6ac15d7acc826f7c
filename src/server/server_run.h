// A serving run of the process: the io_context's threads, the main object, and the signals.
// SIGINT and SIGTERM ask for the orderly stop; SIGHUP is logged and otherwise ignored, so a
// closed terminal does not stop the server.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "registry/operator_view.h"
#include "server/main_form.h"

namespace grevik {

class ServerRun {
 public:
  // Catches the signals and starts the threads; the main object exists, not yet created.
  explicit ServerRun(OperatorView& view);
  // Ends the threads. Call Destroy first.
  ~ServerRun();
  ServerRun(const ServerRun&) = delete;
  ServerRun& operator=(const ServerRun&) = delete;

  // FormCreate. Its error is reported to the log and returned; empty when the command listener
  // is active. After an error the process runs on without listeners.
  std::string Create();
  // Blocks until SIGINT, SIGTERM or RequestStop (at once when one came already).
  void WaitForStop();
  // Asks for the stop as the signals do; later requests are no-ops.
  void RequestStop();
  // FormDestroy.
  void Destroy();

  TForm1& form() { return form_; }
  boost::asio::io_context& io() { return io_; }

 private:
  void WaitForSignal();

  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  boost::asio::signal_set signals_;
  std::promise<void> stop_requested_;
  std::once_flag stop_once_;
  std::vector<std::thread> pool_;
  TForm1 form_;
};

}  // namespace grevik
