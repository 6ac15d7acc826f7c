#include "protocol/reply.h"

#include <algorithm>
#include <exception>

#include "log/log.h"
#include "log/report_exception.h"
#include "protocol/server_state.h"
#include "support/date_time.h"
#include "support/param_text.h"
#include "support/safe_format.h"

namespace grevik {
namespace {

constexpr std::string_view kSendReply = "SendReplyToConnection";

// Spaces and control characters alone make a blank text.
bool HasNonBlank(std::string_view s) {
  // Compared unsigned: where char is signed, bytes from 0x80 up would be negative and count as
  // blank.
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<uint8_t>(c) > ' '; });
}

}  // namespace

void SendReplyText(const Request& request, const std::string& text) {
  ServerState& state = request.batch.state();
  state.registry_lock.AssertHeld();
  Connection& connection = request.connection;
  if (!connection.Connected()) {
    LogInfo(SafeFormat("%s: ERROR AThread.Connection=nil", kSendReply));
  } else {
    try {
      connection.SendSealed(text, request.reply_key);
    } catch (const std::exception& e) {
      ReportException(std::string(kSendReply), &e);
    }
  }
  state.traffic.Write(connection, "OUT=", text);
}

std::string IntReplyText(int64_t n, const Request& request) {
  std::string text = "&INT=";
  text += std::to_string(n);
  text += "&RID=";
  text += std::to_string(request.rid);
  text += "&TIME=";
  text += FormatCompactDateTime(Now());
  return text;
}

std::string StrReplyText(std::string_view s, const Request& request) {
  return StrReplyText(s, request, Now());
}

std::string StrReplyText(std::string_view s, const Request& request, TDateTime now) {
  std::string time = FormatCompactDateTime(now);
  // A blank s leaves out the request's own parameters too, not only STR.
  if (!HasNonBlank(s)) return "&RID=" + std::to_string(request.rid) + "&TIME=" + time;
  std::string text = SetStr(request.text, "STR", s);
  text = SetInt(text, "RID", request.rid);
  return SetStr(text, "TIME", time);
}

void SendIntReply(const Request& request, int64_t n) {
  SendReplyText(request, IntReplyText(n, request));
}

void SendStrReply(const Request& request, std::string_view s) {
  SendReplyText(request, StrReplyText(s, request));
}

}  // namespace grevik
