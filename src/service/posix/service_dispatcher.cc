#include "service/service_dispatcher.h"

namespace grevik {

// The start mode has checked that systemd started this process.
bool RunServiceDispatcher(const std::string&, const std::function<int()>& serve, int* exit_code,
                          std::string*) {
  *exit_code = serve();
  return true;
}

// systemd's stop is SIGTERM, which the serving run catches itself.
void SetServiceStopHandler(std::function<void()>) {}

}  // namespace grevik
