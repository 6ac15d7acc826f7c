#include "protocol/request.h"

#include "support/param_text.h"

namespace grevik {

std::string ReplyKeyText(std::string_view text) {
  return GetStr(text, "RID") + GetStr(text, "TIME");
}

Request::Request(Connection& connection, std::string_view word, std::string_view text)
    : connection(connection), word(word), text(text), rid(0) {
  // RID read once for both: GetInt's number of the text GetStr gives, 0 when there is none.
  reply_key = GetStr(text, "RID");
  int32_t value = 0;
  if (ReadInteger(reply_key, &value)) rid = value;
  reply_key += GetStr(text, "TIME");
}

}  // namespace grevik
