#include "server/process_entry.h"

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "log/log.h"
#include "log/log_file.h"
#include "log/log_settings.h"
#include "log/report_exception.h"
#include "platform/process_info.h"
#include "platform/program_file.h"
#include "registry/operator_view.h"
#include "server/instance_mutex.h"
#include "server/main_form.h"
#include "support/date_time.h"
#include "support/safe_format.h"
#include "support/settings.h"
#ifdef GREVIK_WITH_WINDOW
#include "ui/desktop_window.h"
#endif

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
    aTLogFile* log = OpenLog(name, ReadLogSettings(IniFileName()));
    // Commands and maintenance passes write their lines in batches.
    log->SetBatchWrites(true);
    SetGlobalLog(log);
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

// Serves while run (on this thread) runs; SIGINT and SIGTERM call stop, which must end run.
// Then stops the main object while the pool still runs.
void RunServer(OperatorView& view, const std::function<void(TForm1&)>& run,
               const std::function<void()>& stop) {
  boost::asio::io_context io;
  auto work = boost::asio::make_work_guard(io);
  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code& error, int) {
    if (!error) stop();
  });

  std::vector<std::thread> pool(std::max(2u, std::thread::hardware_concurrency()));
  for (std::thread& thread : pool) thread = std::thread(RunPool, std::ref(io));

  TForm1 form(io, view);
  try {
    form.FormCreate();
  } catch (const std::exception& e) {
    ReportException("FormCreate", &e);
  }
  run(form);
  form.FormDestroy();

  io.stop();
  for (std::thread& thread : pool) thread.join();
}

void RunWindowless(OperatorView& view) {
  std::promise<void> stop_requested;
  RunServer(
      view, [&](TForm1&) { stop_requested.get_future().wait(); },
      [&] { stop_requested.set_value(); });
}

// The window's event loop on this thread; closing the program ends it, and so does a signal.
// False when no display could be opened.
bool RunWithWindow(int argc, char** argv) {
#ifdef GREVIK_WITH_WINDOW
  DesktopWindow window(argc, argv);
  if (!window.Opened()) return false;
  RunServer(
      window.view(), [&](TForm1& form) { window.Run(form.clients(), form.locks()); },
      [&] { window.Quit(); });
  return true;
#else
  (void)argc;
  (void)argv;
  LogNote("BUILT WITHOUT WINDOW: RUNNING WITHOUT WINDOW ");
  return false;
#endif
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
  if (!HasDisplay() || !RunWithWindow(argc, argv)) {
    NullOperatorView view;
    RunWindowless(view);
  }

  ReleaseInstanceMutex();
  FreeGlobalLog();
  return 0;
}

}  // namespace grevik
