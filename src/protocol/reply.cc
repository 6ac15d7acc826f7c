#include "protocol/reply.h"

#include <algorithm>
#include <charconv>
#include <exception>

#include "log/log.h"
#include "log/report_exception.h"
#include "protocol/registry_lock.h"
#include "protocol/sealing.h"
#include "support/date_time.h"
#include "support/param_text.h"
#include "support/safe_format.h"

namespace grevik {
namespace {

constexpr std::string_view kSendReply = "SendReplyToConnection";

// Spaces and control characters alone make a blank text.
bool HasNonBlank(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<uint8_t>(c) > ' '; });
}

std::string RequestRID(std::string_view request) {
  return std::to_string(GetInt(request, "RID", 0));
}

// The decimal counter cut to its last 8 digits and right-aligned in 8 characters.
void AppendCounter(std::string& line, int64_t counter) {
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, counter).ptr;
  std::string_view text(digits, end - digits);
  if (text.size() > 8) text.remove_prefix(text.size() - 8);
  line.append(8 - text.size(), ' ');
  line.append(text);
}

void SendReply(Connection* connection, const std::string& text, std::string_view request) {
  SendReplyToConnection(connection, SealReply(text, ReplyKeyText(request)));
  LogTraffic(connection, "OUT=", text);
}

}  // namespace

std::string IntReplyText(int64_t n, std::string_view request) {
  std::string text = "&INT=";
  text += std::to_string(n);
  text += "&RID=";
  text += RequestRID(request);
  text += "&TIME=";
  text += FormatCompactDateTime(Now());
  return text;
}

std::string StrReplyText(std::string_view s, std::string_view request) {
  std::string time = FormatCompactDateTime(Now());
  if (!HasNonBlank(s)) return "&RID=" + RequestRID(request) + "&TIME=" + time;
  std::string text = SetStr(request, "STR", s);
  text = SetInt(text, "RID", GetInt(request, "RID", 0));
  return SetStr(text, "TIME", time);
}

std::string ReplyKeyText(std::string_view request) {
  return GetStr(request, "RID") + GetStr(request, "TIME");
}

void SendIntReply(Connection* connection, int64_t n, std::string_view request) {
  SendReply(connection, IntReplyText(n, request), request);
}

void SendStrReply(Connection* connection, std::string_view s, std::string_view request) {
  SendReply(connection, StrReplyText(s, request), request);
}

void SendReplyToConnection(Connection* connection, std::string_view line) {
  if (connection == nullptr) {
    LogInfo(SafeFormat("%s: ERROR AThread=nil", kSendReply));
    return;
  }
  if (!connection->Connected()) {
    LogInfo(SafeFormat("%s: ERROR AThread.Connection=nil", kSendReply));
    return;
  }
  try {
    connection->SendLine(line);
  } catch (const std::exception& e) {
    ReportException(std::string(kSendReply), &e);
  }
}

void LogTraffic(Connection* connection, std::string_view text) {
  LogTraffic(connection, {}, text);
}

void LogTraffic(Connection* connection, std::string_view prefix, std::string_view text) {
  ++TrafficCounter;
  if (connection == nullptr || connection->traffic_sink == nullptr) return;
  TDateTime now = Now();
  std::string line = FormatShortDate(now);
  line.reserve(line.size() + 20 + prefix.size() + text.size());
  line += ' ';
  line += FormatLongTime(now);
  line += "> ";
  AppendCounter(line, TrafficCounter);
  line += ' ';
  line += prefix;
  AppendEscapedControlChars(&line, text);
  line += "\r\n";
  connection->traffic_sink->WriteTrafficLine(line);
}

TrafficHold::~TrafficHold() {
  if (--connection_.traffic_hold == 0 && connection_.traffic_sink) {
    connection_.traffic_sink->Flush();
  }
}

}  // namespace grevik
