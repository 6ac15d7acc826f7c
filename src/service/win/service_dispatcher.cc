#include "service/service_dispatcher.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/program_file.h"
#include "platform/win/handle.h"
#include "service/win/service_status.h"
#include "support/safe_format.h"

namespace grevik {
namespace {

// What the service manager is told to allow for each start or stop step: FormCreate binds the
// listeners, FormDestroy waits for the maintenance thread and every connection's clean-up.
constexpr DWORD kWaitHintMs = 30000;

// The one service of the process, from the dispatcher's start to the report of its stop.
struct ServiceSession {
  std::string name;
  std::mutex mutex;
  std::condition_variable changed;
  SERVICE_STATUS_HANDLE status = nullptr;
  DWORD checkpoint = 0;
  bool started = false;  // ServiceMain runs: serve may begin
  DWORD register_error = 0;
  bool dispatcher_ended = false;
  DWORD dispatcher_error = 0;
  bool served = false;
  int exit_code = 0;
  std::function<void()> stop;
  bool stop_asked = false;
};

// Never freed: the service thread may still be returning from ServiceMain when the dispatcher
// has ended.
ServiceSession& Session() {
  static ServiceSession* session = new ServiceSession;
  return *session;
}

DWORD WINAPI OnControl(DWORD control, DWORD, void*, void*) {
  if (control == SERVICE_CONTROL_INTERROGATE) return NO_ERROR;
  if (control != SERVICE_CONTROL_STOP && control != SERVICE_CONTROL_SHUTDOWN) {
    return ERROR_CALL_NOT_IMPLEMENTED;
  }
  ReportServiceState(SERVICE_STOP_PENDING);
  ServiceSession& session = Session();
  std::lock_guard hold(session.mutex);
  session.stop_asked = true;
  if (session.stop) session.stop();
  return NO_ERROR;
}

// On the service thread: hands the start to RunServiceDispatcher's thread and reports the
// stop once serve has returned.
void WINAPI ServiceMain(DWORD, LPSTR*) {
  ServiceSession& session = Session();
  SERVICE_STATUS_HANDLE status =
      RegisterServiceCtrlHandlerExA(session.name.c_str(), OnControl, nullptr);
  std::unique_lock lock(session.mutex);
  if (!status) {
    session.register_error = GetLastError();
    session.changed.notify_all();
    return;
  }
  session.status = status;
  lock.unlock();
  ReportServiceState(SERVICE_START_PENDING);
  lock.lock();
  session.started = true;
  session.changed.notify_all();
  session.changed.wait(lock, [&] { return session.served; });
  const int exit_code = session.exit_code;
  lock.unlock();
  ReportServiceState(SERVICE_STOPPED, exit_code);
}

void Dispatch() {
  ServiceSession& session = Session();
  SERVICE_TABLE_ENTRYA table[] = {{session.name.data(), ServiceMain}, {nullptr, nullptr}};
  const DWORD error = StartServiceCtrlDispatcherA(table) ? 0 : GetLastError();
  std::lock_guard hold(session.mutex);
  session.dispatcher_ended = true;
  session.dispatcher_error = error;
  session.changed.notify_all();
}

// Why serve could not run; the dispatcher thread is ended or let go.
std::string NotStarted(std::unique_lock<std::mutex>& lock, std::thread& dispatcher) {
  ServiceSession& session = Session();
  const std::string error =
      session.register_error != 0
          ? "can't register the service's control handler: " +
                SystemErrorText(session.register_error)
          : SafeFormat("can't connect to the service control manager's dispatcher (error %d): %s",
                       static_cast<int>(session.dispatcher_error),
                       SystemErrorText(session.dispatcher_error));
  const bool ended = session.dispatcher_ended;
  lock.unlock();
  if (ended) {
    dispatcher.join();
  } else {
    dispatcher.detach();  // a dispatcher without a handler is the service manager's to end
  }
  return error;
}

}  // namespace

void ReportServiceState(DWORD state, int exit_code) {
  ServiceSession& session = Session();
  std::lock_guard hold(session.mutex);
  if (!session.status) return;
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS;
  status.dwCurrentState = state;
  if (state == SERVICE_RUNNING)
    status.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
  if (state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING) {
    status.dwCheckPoint = ++session.checkpoint;
    status.dwWaitHint = kWaitHintMs;
  }
  if (state == SERVICE_STOPPED && exit_code != 0) {
    status.dwWin32ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
    status.dwServiceSpecificExitCode = static_cast<DWORD>(exit_code);
  }
  SetServiceStatus(session.status, &status);
  if (state == SERVICE_STOPPED) session.status = nullptr;  // nothing is told after the stop
}

bool RunServiceDispatcher(const std::string& name, const std::function<int()>& serve,
                          int* exit_code, std::string* error) {
  ServiceSession& session = Session();
  session.name = name;
  std::thread dispatcher(Dispatch);
  {
    std::unique_lock lock(session.mutex);
    session.changed.wait(lock, [&] {
      return session.started || session.dispatcher_ended || session.register_error != 0;
    });
    if (!session.started) {
      *error = NotStarted(lock, dispatcher);
      return false;
    }
  }
  // The service manager starts the program in the system folder; it works beside its files,
  // as the systemd unit's WorkingDirectory has it.
  SetCurrentDirectoryA(ProgramFolder().c_str());
  // A failure of serve still lets the service thread report the stop and the dispatcher end.
  std::exception_ptr failure;
  try {
    *exit_code = serve();
  } catch (...) {
    failure = std::current_exception();
    *exit_code = 1;
  }
  {
    std::lock_guard hold(session.mutex);
    session.served = true;
    session.exit_code = *exit_code;
    session.changed.notify_all();
  }
  dispatcher.join();
  if (failure) std::rethrow_exception(failure);
  return true;
}

void SetServiceStopHandler(std::function<void()> stop) {
  ServiceSession& session = Session();
  std::lock_guard hold(session.mutex);
  session.stop = std::move(stop);
  if (session.stop && session.stop_asked) session.stop();
}

}  // namespace grevik
