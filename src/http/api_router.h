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

// Takes the request path and returns the JSON body; may throw to answer 500.
using TApiController = std::function<std::string(const std::string& path)>;

class TApiRouter {
 public:
  // Adds a controller for paths that begin with prefix (written "/api/name/"). Add every
  // controller before the server starts: the table is read without a lock while it serves.
  void AddController(const std::string& prefix, TApiController controller,
                     std::string content_type = "application/json");

  // Peers for which refused answers true get 403 for every "/api/" path; set it with the
  // controllers.
  void SetPeerFilter(std::function<bool(const std::string& peer_ip)> refused);
  // Whether path lies under "/api/" (no ASCII case), the paths the controllers answer.
  bool ClaimsPath(const std::string& path) const;
  // Whether path lies under "/api/" and the filter refuses the peer.
  bool RefusesPeer(const std::string& path, const std::string& peer_ip) const;

  // Fills response for the request path: 405 with an empty body for a "/api/" path that no
  // controller claims, 200 with the body of the first controller whose prefix begins the path
  // (no ASCII case), 500 and an error report when that controller throws. Never throws.
  void CallApiController(const std::string& path, TControllerResponse& response) const;

 private:
  struct Entry {
    std::string prefix;
    TApiController controller;
    std::string content_type;
  };
  std::vector<Entry> controllers_;
  std::function<bool(const std::string& peer_ip)> refused_;
};

}  // namespace grevik
