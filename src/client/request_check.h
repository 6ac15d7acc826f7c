// Mistakes in a request that a tool can tell before sending it. The server answers an unknown
// command with silence and reads an unknown key or an unreadable number as its default, so
// these would otherwise go unnoticed.
#pragma once

#include <string>
#include <string_view>

namespace grevik {

// Empty when the request looks sound; otherwise one line saying what is wrong: an unknown
// command, a part of params that is no KEY=VALUE pair, a key the command does not take, or a
// value the server cannot read as a number. RID and TIME are taken by every command.
std::string RequestMistake(std::string_view command, std::string_view params);

// Why the server refused a request that it answered with a negative INT and no holder, when
// the request tells ("" otherwise): a HELO without protocol version 2.3.
std::string RefusalReason(std::string_view command, std::string_view request);

}  // namespace grevik
