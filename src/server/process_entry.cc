#include "server/process_entry.h"

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <future>
#include <thread>
#include <vector>

#include "log/log.h"
#include "log/log_settings.h"
#include "log/open_log.h"
#include "log/report_exception.h"
#include "platform/process_info.h"
#include "platform/program_file.h"
#include "registry/operator_view.h"
#include "server/instance_mutex.h"
#include "server/main_form.h"
#include "support/date_time.h"
#include "support/safe_format.h"
#include "support/settings.h"

namespace grevik {

namespace {

// The program folder + "LOG/" + the program's file name with the extension ".log".
std::string DefaultServerLogName() {
  std::string file = ProgramFileName().substr(ProgramFolder().size());
  size_t dot = file.rfind('.');
  if (dot != std::string::npos) file.resize(dot);
  return ProgramFolder() + "LOG/" + file + ".log";
}

// Replaces the start-up log by the configured one; without it the start-up log goes on.
void OpenServerLog() {
  std::string name = ReadIniString("LOG", "name", DefaultServerLogName());
  try {
    std::unique_ptr<aTLogFile> log = OpenLog(name, ReadLogSettings(IniFileName()));
    // Commands and maintenance passes write their lines in batches.
    log->SetBatchWrites(true);
    SetGlobalLog(log.release());  // the process-wide log owns itself from now on
  } catch (const std::exception& e) {
    ReportException("OpenLog", &e);
  }
  if (aTLog* log = GlobalLog()) log->ShowThreadID(true);
}

bool HasDisplay() {
  return EnvironmentHas("DISPLAY") || EnvironmentHas("WAYLAND_DISPLAY");
}

// An io_context thread: a handler's escaping error is logged and the thread goes on.
void RunPool(boost::asio::io_context& io) {
  for (;;) {
    try {
      io.run();
      return;
    } catch (const std::exception& e) {
      ReportException("io_context", &e);
    }
  }
}

// Serves until SIGINT or SIGTERM, then stops the main object while the pool still runs.
void RunWindowless(OperatorView& view) {
  boost::asio::io_context io;
  auto work = boost::asio::make_work_guard(io);
  std::promise<void> stop_requested;
  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code&, int) { stop_requested.set_value(); });

  std::vector<std::thread> pool(std::max(2u, std::thread::hardware_concurrency()));
  for (std::thread& thread : pool) thread = std::thread(RunPool, std::ref(io));

  TForm1 form(io, view);
  try {
    form.FormCreate();
  } catch (const std::exception& e) {
    ReportException("FormCreate", &e);
  }
  stop_requested.get_future().wait();
  form.FormDestroy();

  io.stop();
  for (std::thread& thread : pool) thread.join();
}

}  // namespace

int ProcessMain(int argc, char** argv) {
  SetCommandLine(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
  SetIniFileName(DefaultIniFileName());
  RaiseOpenFileLimit();
  IgnoreFileSizeSignal();
  OpenBootLog();
  OpenServerLog();
  LogInfo(SafeFormat("Ininame=%s", IniFileName()));
  LogInfo(SafeFormat("IniFileName=%s", IniFileName()));

  CaptureInstanceMutex(InstanceMutexName(Now()), true);

  // Without an installed service every start is a desktop start.
  LogNote("IS DESKTOP ");
  if (!HasDisplay()) LogNote("NO DISPLAY: RUNNING WITHOUT WINDOW ");
  NullOperatorView view;
  RunWindowless(view);

  ReleaseInstanceMutex();
  FreeGlobalLog();
  return 0;
}

}  // namespace grevik
