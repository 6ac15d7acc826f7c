// The router of paths under "/api/": a table of controllers, each answering the paths that
// begin with its route prefix with a JSON body.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace grevik {

// How a controller answered.
struct TControllerResponse {
  int32_t ResponseNo = 0;    // HTTP status of the reply
  std::string ResponseText;  // reason proposed by the router (the reply uses the standard one)
  std::string ContentText;   // the JSON body
  bool Handled = false;      // the path belongs to the controller part ("/api/...")
  std::string ContentType = "application/json";
};

// Takes the request path and returns the JSON body; may throw to answer 500, or ApiAnswer.
using ApiController = std::function<std::string(const std::string& path)>;

// Thrown by a controller that answers with another status than 200 (a health check that
// fails, say): the reply carries status and body, and no error is reported.
struct ApiAnswer {
  int32_t status;
  std::string body;
};

// Which thread answers a controller: short bodies never wait behind long ones.
enum class ApiLane { kShort, kLong };

// The JSON body of an "/api/" path that no controller claims.
inline constexpr char kUnknownApiJson[] = "{\"error\":\"Unknown API path\"}";

class ApiRouter {
 public:
  // Adds a controller for paths that begin with prefix (written "/api/name/"). Add every
  // controller before the server starts: the table is read without a lock while it serves.
  void AddController(const std::string& prefix, ApiController controller,
                     std::string content_type = "application/json", ApiLane lane = ApiLane::kLong);

  // Peers for which refused answers true get 403 for every "/api/" path; set it with the
  // controllers.
  void SetPeerFilter(std::function<bool(const std::string& peer_ip)> refused);
  // Whether path lies under "/api/" (no ASCII case), the paths the controllers answer.
  bool ClaimsPath(const std::string& path) const;
  // Whether path belongs to a controller of the short lane.
  bool OnShortLane(const std::string& path) const;
  // Whether path lies under "/api/" and the filter refuses the peer.
  bool RefusesPeer(const std::string& path, const std::string& peer_ip) const;

  // Fills response for the request path: 405 with kUnknownApiJson for a "/api/" path that no
  // controller claims, 200 with the body of the first controller whose prefix begins the path
  // (no ASCII case), the status and body of an ApiAnswer it throws, 500 and an error report
  // when it throws anything else. Never throws.
  void CallApiController(const std::string& path, TControllerResponse& response) const;

 private:
  struct Entry {
    std::string prefix;
    ApiController controller;
    std::string content_type;
    ApiLane lane;
  };
  // The first entry whose prefix begins the normalised path; null when none does.
  const Entry* Find(const std::string& normalized) const;
  std::vector<Entry> controllers_;
  std::function<bool(const std::string& peer_ip)> refused_;
};

}  // namespace grevik
