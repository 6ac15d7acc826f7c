#include "server/process_entry.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "i18n/tavrin_language.h"
#include "log/log.h"
#include "log/log_settings.h"
#include "log/open_log.h"
#include "log/report_exception.h"
#include "platform/process_info.h"
#include "platform/program_file.h"
#include "protocol/access_lists.h"
#include "registry/operator_view.h"
#include "server/instance_mutex.h"
#include "server/server_run.h"
#include "server/start_report.h"
#include "service/command_line.h"
#include "service/service_application.h"
#include "service/service_dispatcher.h"
#include "service/service_notify.h"
#include "service/service_settings.h"
#include "service/start_mode.h"
#include "service/terminal.h"
#include "support/date_time.h"
#include "support/safe_format.h"
#include "support/settings.h"
#include "support/version.h"
#ifdef GREVIK_WITH_WINDOW
#include "ui/desktop_window.h"
#endif

namespace grevik {

namespace {

constexpr int kExitFailed = 1;

// The program folder + "LOG/" + the program's file name with the extension ".log".
std::string DefaultServerLogName() {
  std::string file = ProgramFileName().substr(ProgramFolder().size());
  size_t dot = file.rfind('.');
  if (dot != std::string::npos) file.resize(dot);
  return ProgramFolder() + "LOG" + kPathDelimiter + file + ".log";
}

// Replaces the start-up log by the configured one; without it the start-up log goes on.
void OpenServerLog() {
  std::string name = ReadIniString("LOG", "name", DefaultServerLogName());
  try {
    std::unique_ptr<aTLogFile> log = OpenLog(name, ReadLogSettings(IniFileName()));
    // Commands and maintenance passes write their lines in batches, at most 10 ms late.
    log->SetBatchWrites(true);
    log->SetWriteDelay(std::chrono::milliseconds(10));
    SetGlobalLog(log.release());  // the process-wide log owns itself from now on
  } catch (const std::exception& e) {
    ReportException("OpenLog", &e);
  }
  if (aTLog* log = GlobalLog()) log->ShowThreadID(true);
}

// A Windows desktop always has one.
bool HasDisplay() {
#ifdef _WIN32
  return true;
#else
  return EnvironmentHas("DISPLAY") || EnvironmentHas("WAYLAND_DISPLAY");
#endif
}

// --help, --version and --check answer without starting a server; false when none is given.
bool AnswerInformationOption(const std::string& program, int* exit_code) {
  *exit_code = 0;
  if (WantsHelp()) {
    std::fputs(HelpText(program).c_str(), stdout);
    return true;
  }
  if (HasOption("--version")) {
    std::printf("Grevik %s\n", VersionText(ProgramVersion()).c_str());
    return true;
  }
  if (HasOption("--check")) {
    SetIniFileName(DefaultIniFileName());
    *exit_code = RunSettingsCheck(program);
    return true;
  }
  return false;
}

// FormCreate of a desktop run, then what the administrator at the terminal is told and the
// language file the command line may ask for. Returns FormCreate's error.
std::string StartForeground(ServerRun& run, bool runs_on) {
  const std::string error = run.Create();
  PrintStartBanner(run.form(), error, runs_on);
  SaveLanguageWhenAsked(CommandLine());
  return error;
}

// Serves in the foreground until SIGINT or SIGTERM. Without the command listener there is
// nobody to tell but the exit code: the run ends at once.
int RunWindowless() {
  NullOperatorView view;
  ServerRun run(view);
  const bool listening = StartForeground(run, false).empty();
  if (listening) run.WaitForStop();
  run.Destroy();
  return listening ? 0 : kExitFailed;
}

// The window's event loop on this thread until the operator closes the program or a signal
// asks for the stop. False when no display could be opened.
bool RunWithWindow(int argc, char** argv) {
#ifdef GREVIK_WITH_WINDOW
  DesktopWindow window(argc, argv);
  if (!window.Opened()) return false;
  ServerRun run(window.view());
  StartForeground(run, true);
  std::thread stopper([&] {
    run.WaitForStop();
    window.Quit();
  });
  window.Run(run.form().clients(), run.form().locks());
  run.RequestStop();  // closed by the operator: the stopper has nothing left to wait for
  stopper.join();
  run.Destroy();
  return true;
#else
  (void)argc;
  (void)argv;
  LogNote("BUILT WITHOUT WINDOW: RUNNING WITHOUT WINDOW ");
  return false;
#endif
}

int RunDesktop(int argc, char** argv) {
  LogNote("IS DESKTOP ");
  SetServiceMode(false);
  if (!HasDisplay()) LogNote("NO DISPLAY: RUNNING WITHOUT WINDOW ");
  if (HasDisplay() && RunWithWindow(argc, argv)) return 0;
  return RunWindowless();
}

// Every serving run ends so: the single-instance guard given back, the log's session ended.
void EndSession() {
  ReleaseInstanceMutex();
  FreeGlobalLog();
}

// Started by the service manager: ready only once the command listener is active, a status
// line after each maintenance cycle, and the orderly stop when the manager asks (SIGTERM from
// systemd). A start that cannot bind ends at once with a failure, so that the manager sees it
// (and systemd's Restart=on-failure tries again).
int ServeAsService(TAppTavrinService& service) {
  // Known once FormCreate is done; the maintenance thread may be running by then.
  std::mutex listeners_mutex;
  std::string listeners = "starting";
  NullOperatorView view;
  ServerRun run(view);
  SetServiceStopHandler([&run] { run.RequestStop(); });
  run.form().AfterMaintenance = [&](int clients) {
    std::lock_guard hold(listeners_mutex);
    // Off RegistryLock: the message goes out from an io thread.
    boost::asio::post(run.io(), [text = StatusText(listeners, clients)] { NotifyStatus(text); });
  };
  const std::string error = run.Create();
  const std::string opened = ListenersText(run.form());
  {
    std::lock_guard hold(listeners_mutex);
    listeners = opened;
  }
  LogNote("After SvcMgr.Application.CreateForm ");
  int exit_code = 0;
  if (error.empty()) {
    if (std::string http_error = HttpListenerError(run.form()); !http_error.empty()) {
      PrintError(http_error);
    }
    service.OnStart();
    NotifyStatus(StatusText(opened, 0));
    run.WaitForStop();
    service.OnStop();
  } else {
    PrintError(CommandListenerError(error));
    NotifyStatus(CommandListenerError(error));
    exit_code = kExitFailed;
  }
  run.Destroy();
  SetServiceStopHandler({});
  return exit_code;
}

int RunService() {
  TAppTavrinService service = BeginServiceApplication();
  const std::string& name = service.settings().ServiceName;
  int exit_code = kExitFailed;
  std::string error;
  const auto serve = [&service] {
    const int code = ServeAsService(service);
    // The service counts as stopped once this returns: the session ends first.
    EndSession();
    return code;
  };
  if (RunServiceDispatcher(name, serve, &exit_code, &error)) return exit_code;
  return NotStartedByServiceManager(name, error);
}

int RunStartMode(int argc, char** argv) {
  const std::string service_name = ReadServiceName();
  const StartMode mode = DecideStartMode(service_name);
  if (mode != StartMode::kDesktop && mode != StartMode::kServiceRun) {
    return RunServiceCommand(mode, service_name);
  }
  CaptureInstanceMutex(InstanceMutexName(Now()), true);
  return mode == StartMode::kDesktop ? RunDesktop(argc, argv) : RunService();
}

}  // namespace

int ProcessMain(int argc, char** argv) {
  SetCommandLine(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
  // Before any setting is read: no reading of the settings file parses a long access list.
  LeaveAccessListsOutOfSettingsCache();
  const std::string program = argc > 0 ? argv[0] : "grevik";
  PrintArgumentWarnings(program);
  if (int exit_code = 0; AnswerInformationOption(program, &exit_code)) return exit_code;
  SetIniFileName(DefaultIniFileName());
  RaiseOpenFileLimit();
  IgnoreFileSizeSignal();
  OpenBootLog();
  OpenServerLog();
  LogInfo(SafeFormat("Ininame=%s", IniFileName()));
  LogInfo(SafeFormat("IniFileName=%s", IniFileName()));
  WarnAtStart(program);

  int exit_code = kExitFailed;
  try {
    exit_code = RunStartMode(argc, argv);
  } catch (const std::exception& e) {
    PrintError(ReportException("ProcessMain", &e));
  }
  EndSession();
  return exit_code;
}

}  // namespace grevik
