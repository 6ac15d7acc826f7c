// Replies to commands: built from the request, sealed under its reply key, queued on its
// connection and written to the traffic log. Call on the thread of the request's batch.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/connection.h"
#include "protocol/request.h"
#include "support/date_time.h"

namespace grevik {

// "&INT=n&RID=r&TIME=t"
std::string IntReplyText(int64_t n, const Request& request);
// The request's parameter text with STR, RID and TIME set; "&RID=r&TIME=t" when s is blank.
std::string StrReplyText(std::string_view s, const Request& request);
// The same stamped with now.
std::string StrReplyText(std::string_view s, const Request& request, TDateTime now);

// Queue the reply sealed on the request's connection (one already closed only leaves a log
// line) and write it to the traffic log.
void SendIntReply(const Request& request, int64_t n);
void SendStrReply(const Request& request, std::string_view s);
// The same for a reply text built already.
void SendReplyText(const Request& request, const std::string& text);

}  // namespace grevik
