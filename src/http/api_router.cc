/*
 * Turns a request path into a reply by handing it to the first registered controller whose prefix
 * it begins with. Claiming, lane choice, peer refusal and dispatch all start from the same
 * normalised path, so they agree on where a path belongs. A controller's outcome, a body or a
 * throw, is translated into status, reason and body in CallApiController.
 */
#include "http/api_router.h"

#include <exception>
#include <stdexcept>
#include <string_view>

#include "log/log.h"
#include "log/report_exception.h"
#include "support/ansi.h"
#include "support/param_text.h"
#include "support/safe_format.h"

namespace grevik {
namespace {

constexpr char kWhere[] = "CallApiController";

// Folds only the letters a to z, whatever the locale; other bytes must match exactly, and an empty
// prefix matches any text.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i];
    char b = prefix[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    if (a != b) return false;
  }
  return true;
}

// Reports a controller's failure and turns the reply into a 500.
void AnswerFailure(const std::string& path, const std::exception& error,
                   TControllerResponse& response) {
  ReportException(SafeFormat("%s.%s", kWhere, EscapeControlChars(path)), &error);
  response.ResponseNo = 500;
  response.ResponseText = error.what();
}

// The path trimmed, with "/" appended when it lacks one.
std::string NormalizedPath(const std::string& path) {
  std::string normalized = Trim(path);
  // Controller prefixes end in a slash: "/api/status" has to become "/api/status/" to match its
  // entry.
  if (normalized.empty() || normalized.back() != '/') normalized += '/';
  return normalized;
}

}  // namespace

void ApiRouter::AddController(const std::string& prefix, ApiController controller,
                              std::string content_type, ApiLane lane) {
  controllers_.push_back({prefix, std::move(controller), std::move(content_type), lane});
}

void ApiRouter::SetPeerFilter(std::function<bool(const std::string& peer_ip)> refused) {
  refused_ = std::move(refused);
}

bool ApiRouter::ClaimsPath(const std::string& path) const {
  return StartsWithNoCase(NormalizedPath(path), "/api/");
}

const ApiRouter::Entry* ApiRouter::Find(const std::string& normalized) const {
  // Order of registration decides: with "/api/a/" added before "/api/a/b/", the second is never
  // reached.
  for (const Entry& entry : controllers_) {
    if (StartsWithNoCase(normalized, entry.prefix)) return &entry;
  }
  return nullptr;
}

bool ApiRouter::OnShortLane(const std::string& path) const {
  const Entry* entry = Find(NormalizedPath(path));
  return entry && entry->lane == ApiLane::kShort;
}

bool ApiRouter::RefusesPeer(const std::string& path, const std::string& peer_ip) const {
  // The filter is tested first because calling an empty std::function throws.
  return refused_ && ClaimsPath(path) && refused_(peer_ip);
}

void ApiRouter::CallApiController(const std::string& path, TControllerResponse& response) const {
  if (LogWants(kLogInfo)) {
    LogInfo(SafeFormat("%s CALL: controller=%s", kWhere, EscapeControlChars(path)));
  }
  std::string normalized = NormalizedPath(path);
  response.ContentText.clear();
  response.ResponseText = "Method Not Allowed";
  response.ResponseNo = 405;
  response.Handled = StartsWithNoCase(normalized, "/api/");
  const Entry* entry = Find(normalized);
  if (!entry) {
    if (response.Handled) response.ContentText = kUnknownApiJson;
    return;
  }
  // A controller may be registered outside "/api/", so a match alone makes the path handled.
  response.Handled = true;
  response.ContentType = entry->content_type;
  try {
    response.ContentText = entry->controller(normalized);
    response.ResponseText = "OK";
    response.ResponseNo = 200;
  } catch (ApiAnswer& answer) {
    // ApiAnswer does not derive from std::exception; without its own clause it would end in the
    // last one as a 500.
    response.ContentText = std::move(answer.body);
    response.ResponseText.clear();
    response.ResponseNo = answer.status;
  } catch (const std::exception& error) {
    AnswerFailure(normalized, error, response);
  } catch (...) {
    AnswerFailure(normalized, std::runtime_error("Unknown exception"), response);
  }
}

}  // namespace grevik
