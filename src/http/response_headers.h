// The extra reply headers of the "ResponseHeaders" settings: one "name=value" line each, sent
// only when a client can read them (the name an HTTP token, the value free of control
// characters).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace grevik {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One or more of the characters an HTTP token allows: letters, digits and !#$%&'*+-.^_`|~.
bool IsHttpToken(std::string_view name);
// No character below 32 and no DEL.
bool IsHeaderValueText(std::string_view value);

// The lines as headers in their order, name and value trimmed. A line without "=", with a name
// that is not a token or with a value holding a control character is left out; one log line
// tells how many were and shows the first.
HeaderList ResponseHeadersOf(const std::vector<std::string>& lines);

}  // namespace grevik
