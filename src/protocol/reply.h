// Replies to commands and the per-client traffic log. Call with RegistryLock held.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/connection.h"

namespace grevik {

// "&INT=n&RID=r&TIME=t"
std::string IntReplyText(int64_t n, std::string_view request);
// The request with STR, RID and TIME set; "&RID=r&TIME=t" when s is blank.
std::string StrReplyText(std::string_view s, std::string_view request);
// The request's RID text followed by its TIME text, as the client sent them.
std::string ReplyKeyText(std::string_view request);

void SendIntReply(Connection* connection, int64_t n, std::string_view request);
void SendStrReply(Connection* connection, std::string_view s, std::string_view request);
void SendReplyToConnection(Connection* connection, std::string_view line);

// Counts the line and writes it to the connection's traffic sink, when it has one.
void LogTraffic(Connection* connection, std::string_view text);
// The same for the text prefix + text, built only when a sink takes it.
void LogTraffic(Connection* connection, std::string_view prefix, std::string_view text);

// Keeps the connection's traffic lines in its sink while it lives, so that those of one line
// (or of all the lines of one read) cost one write. Create and destroy under RegistryLock.
class TrafficHold {
 public:
  explicit TrafficHold(Connection& connection) : connection_(connection) {
    ++connection_.traffic_hold;
  }
  ~TrafficHold();
  TrafficHold(const TrafficHold&) = delete;
  TrafficHold& operator=(const TrafficHold&) = delete;

 private:
  Connection& connection_;
};

}  // namespace grevik
