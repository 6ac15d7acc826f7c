#include "protocol/request.h"

#include "support/param_text.h"

namespace grevik {

std::string ReplyKeyText(std::string_view text) {
  return GetStr(text, "RID") + GetStr(text, "TIME");
}

Request::Request(Connection& connection, std::string_view word, std::string_view text)
    : connection(connection),
      word(word),
      text(text),
      rid(GetInt(text, "RID", 0)),
      reply_key(ReplyKeyText(text)) {}

}  // namespace grevik
