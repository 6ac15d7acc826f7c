// The request handler of the HTTP endpoint: static files from the wwwroot folder, "/api/"
// paths through the router, the 404 page for everything else, and the configured extra
// headers on every reply.
#pragma once

#include <boost/beast/http/file_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/api_router.h"
#include "http/file_cache.h"

namespace grevik {

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;

// The far end of a connection.
struct HttpPeer {
  std::string ip;
  int port = 0;
};

// The reply that the handler fills; it starts as the library's default, 200 with no content.
struct HttpReply {
  int status = 200;
  std::string content_type;  // none when empty
  std::string content_text;
  boost::beast::http::file_body::value_type file;  // sent in place of content_text when open
  std::shared_ptr<const std::string> cached_file;  // sent in place of both when set
  std::vector<std::pair<std::string, std::string>> custom_headers;  // in this order
  bool close_connection = false;
};

// The request path: the target without its query string, percent-escapes resolved
// (a malformed escape stays as written).
std::string RequestPath(std::string_view target);

// Whether relative may name a file below a folder: no ".." segment, backslash or NUL.
bool IsSafeRelativePath(std::string_view relative);

class RequestHandler {
 public:
  // Serves files from the folder wwwroot and asks router for "/api/" paths.
  RequestHandler(std::string wwwroot, const ApiRouter& router);

  // Handles one GET, POST or HEAD, or any method on an "/api/" path (others never reach it):
  // logs the request, adds the "ResponseHeaders" settings, and for a GET or HEAD fills the
  // file, JSON or 404 reply (the session sends a HEAD's without its body). A 404 closes the
  // connection; a path that tries to leave wwwroot gets the 404 reply. Other methods on
  // "/api/" paths get 405 naming GET and HEAD in Allow; a POST elsewhere the empty 200.
  void IdHTTPServer1CommandGet(const HttpPeer& peer, const HttpRequest& request,
                               HttpReply& reply) const;
  // Whether the request target may reach the controllers (a "/api/" path).
  bool ReachesControllers(std::string_view target) const;
  // The answer when the bodies' bound has no room for a long one: 503, a JSON error, the
  // configured headers and Retry-After.
  void Busy(HttpReply& reply) const;
  // Whether the target's controller answers on the short lane.
  bool OnShortLane(std::string_view target) const;

 private:
  // The file relative names in wwwroot as the reply; false when there is none.
  bool SendFile(const std::string& relative, HttpReply& reply) const;
  void SendNotFound(HttpReply& reply) const;

  std::string wwwroot_;
  const ApiRouter& router_;
  mutable FileCache files_;
};

}  // namespace grevik
