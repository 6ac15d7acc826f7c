// The read-only API of the console: JSON views of the server's tables under "/api/" and the
// metrics page. Each controller copies what it needs under RegistryLock (see api_snapshot.h)
// and builds its body after letting go; the long lists on a low-priority thread (api_worker.h).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "http/http_server.h"
#include "server/api_snapshot.h"
#include "server/api_worker.h"

namespace grevik {

class ApiControllers {
 public:
  explicit ApiControllers(ApiTables tables) : tables_(tables) {}

  // The addresses the status names ("127.0.0.1:7799"), once the listeners are up.
  void SetListening(std::vector<std::string> addresses);

  // Whether both listeners serve, which the health check tells.
  void SetServing(bool serving) { serving_.store(serving); }

  // Adds every controller to http, and refuses black-listed peers. Call before it starts.
  void Register(HttpServer& http);

  // {"status":"ok"}; throws ApiAnswer 503 {"status":"unavailable"} unless both listeners serve.
  std::string HealthJson() const;
  std::string StatusJson() const;
  std::string ClientsJson() const;
  std::string LocksJson() const;
  std::string Locks2Json() const;
  std::string SubscriptionsJson() const;
  // The Prometheus text format.
  std::string MetricsText() const;

 private:
  ApiTables tables_;
  mutable ApiWorker worker_;
  mutable std::mutex listening_mutex_;
  std::vector<std::string> listening_;
  std::atomic<bool> serving_{false};
};

}  // namespace grevik
