/*
 * Fills an HttpReply for one request and leaves the sending to the session.
 * IdHTTPServer1CommandGet puts the configured headers in first and then lets the method decide: a
 * GET or HEAD tries a file under wwwroot, then the router, then the 404 reply, while other methods
 * never get as far as files or controllers. RequestPath decodes the target for the handler and for
 * the two lane and path queries, so they judge the same path. The methods are const and keep
 * nothing of a request; the file cache is the one member they may change.
 */
#include "http/request_handler.h"

#include "http/content_types.h"
#include "http/response_headers.h"
#include "log/log.h"
#include "platform/file_inside.h"
#include "support/ansi.h"
#include "support/param_text.h"
#include "support/safe_format.h"
#include "support/settings.h"

namespace grevik {
namespace {

constexpr char kNotFoundPage[] = "<html><body><h1>404 NOT FOUND</h1></body></html>";
// The "/api/" answer to a black-listed peer.
constexpr char kForbiddenJson[] = "{\"error\":\"Forbidden\"}";
// The "/api/" answer to a method other than GET and HEAD: every controller only reads.
constexpr char kBusyJson[] = "{\"error\":\"Server busy, try again\"}";
constexpr char kMethodNotAllowedJson[] = "{\"error\":\"Method Not Allowed\"}";

// Leaves custom_headers and close_connection alone, so headers added earlier survive.
void SetJson(HttpReply& reply, int status, std::string body) {
  reply.status = status;
  reply.content_type = "application/json";
  reply.content_text = std::move(body);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Compares whole segments: "a/../b" is caught, "a..b" passes. The loop runs while start <= size
// because a path ending in "/" still has an empty last segment.
bool HasParentSegment(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// The request header lines joined by CR LF, control characters of names and values escaped.
std::string RawHeadersText(const HttpRequest& request) {
  // Escaping keeps a header value from starting a line of its own in the log.
  std::string text;
  for (const auto& field : request) {
    if (!text.empty()) text += "\r\n";
    AppendEscapedControlChars(&text, {field.name_string().data(), field.name_string().size()});
    text += ": ";
    AppendEscapedControlChars(&text, {field.value().data(), field.value().size()});
  }
  return text;
}

// The "ResponseHeaders" lines, name=value, each as one header; a faulty line is skipped.
void AddResponseHeaders(HttpReply& reply) {
  try {
    // Replaces the whole list, so this must run before Allow or Retry-After is appended.
    reply.custom_headers = ResponseHeadersOf(ReadIniSection("ResponseHeaders"));
  } catch (...) {
    // The extra headers never fail a request.
  }
}

}  // namespace

std::string RequestPath(std::string_view target) {
  // The query is cut before decoding, so an escaped "%3F" stays part of the path.
  target = target.substr(0, target.find('?'));
  std::string path;
  path.reserve(target.size());
  for (size_t i = 0; i < target.size(); ++i) {
    int high = -1;
    int low = -1;
    if (target[i] == '%' && i + 2 < target.size()) {
      high = HexDigit(target[i + 1]);
      low = HexDigit(target[i + 2]);
    }
    if (high < 0 || low < 0) {
      path += target[i];
      continue;
    }
    // "%41" gives 4 * 16 + 1 = 65, "A". Decoding happens once: "%2541" becomes "%41" and stays so.
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path;
}

bool IsSafeRelativePath(std::string_view relative) {
  // Expects the decoded path, or an escaped ".." would pass. The explicit length 2 keeps the NUL
  // in the searched set.
  return relative.find_first_of(std::string_view("\\\0", 2)) == std::string_view::npos &&
         !HasParentSegment(relative);
}

RequestHandler::RequestHandler(std::string wwwroot, const ApiRouter& router)
    : wwwroot_(std::move(wwwroot)), router_(router), files_(wwwroot_) {}

void RequestHandler::IdHTTPServer1CommandGet(const HttpPeer& peer, const HttpRequest& request,
                                             HttpReply& reply) const {
  if (LogWants(kLogInfo)) {
    LogInfo(SafeFormat("IdHTTPServer1CommandGet CALL; \r\nPeerIP=%s\r\nPeerPort=%d", peer.ip,
                       peer.port));
  }
  if (LogWants(kLogTrace)) {
    LogTrace(SafeFormat("IdHTTPServer1CommandGet  \r\nARequestInfo.RawHeaders.Text=%s",
                        RawHeadersText(request)));
  }
  AddResponseHeaders(reply);
  const std::string method = AsciiUpperCase(
      std::string_view(request.method_string().data(), request.method_string().size()));
  std::string path = RequestPath({request.target().data(), request.target().size()});
  if (method != "GET" && method != "HEAD") {
    if (!router_.ClaimsPath(path)) return;
    // Comes before the 405, so a refused peer is not told which methods are allowed.
    if (router_.RefusesPeer(path, peer.ip)) return SetJson(reply, 403, kForbiddenJson);
    SetJson(reply, 405, kMethodNotAllowedJson);
    reply.custom_headers.emplace_back("Allow", "GET, HEAD");
    return;
  }

  // A target without a leading "/", such as "*", yields an empty name and so gets index.html.
  std::string relative = !path.empty() && path[0] == '/' ? path.substr(1) : std::string();
  if (Trim(relative).empty()) relative = "index.html";
  if (!IsSafeRelativePath(relative)) return SendNotFound(reply);
  // A file wins over a controller of the same path.
  if (SendFile(relative, reply)) return;

  if (router_.RefusesPeer(path, peer.ip)) return SetJson(reply, 403, kForbiddenJson);
  TControllerResponse response;
  router_.CallApiController(path, response);
  if (response.Handled) {
    reply.status = response.ResponseNo;
    reply.content_type = std::move(response.ContentType);
    reply.content_text = std::move(response.ContentText);
    return;
  }
  SendNotFound(reply);
}

bool RequestHandler::ReachesControllers(std::string_view target) const {
  // Decoding first makes "/%61pi/x" count as "/api/x", as it does in the handler.
  return router_.ClaimsPath(RequestPath(target));
}

void RequestHandler::Busy(HttpReply& reply) const {
  AddResponseHeaders(reply);
  SetJson(reply, 503, kBusyJson);
  reply.custom_headers.emplace_back("Retry-After", "1");
  reply.close_connection = true;
}

bool RequestHandler::OnShortLane(std::string_view target) const {
  return router_.OnShortLane(RequestPath(target));
}

bool RequestHandler::SendFile(const std::string& relative, HttpReply& reply) const {
  reply.cached_file = files_.Content(relative);
  if (!reply.cached_file) {
    boost::beast::file file;
    // The beast file owns the handle from here and closes it on the early returns.
    file.native_handle(OpenFileInside(wwwroot_, relative));
    if (!file.is_open()) return false;
    boost::system::error_code error;
    reply.file.reset(std::move(file), error);
    if (error) return false;
  }
  reply.status = 200;
  reply.content_type = ContentTypeOfFile(relative);
  return true;
}

void RequestHandler::SendNotFound(HttpReply& reply) const {
  if (!SendFile("404.html", reply)) {
    reply.content_type = "text/html";
    reply.content_text = kNotFoundPage;
  }
  // Set after SendFile, which marks a found 404.html as 200.
  reply.status = 404;
  reply.close_connection = true;
}

}  // namespace grevik
