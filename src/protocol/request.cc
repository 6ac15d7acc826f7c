#include "protocol/request.h"

#include "support/param_text.h"

namespace grevik {

namespace {

// The reply key, and RID as GetInt reads it (0 when there is none): RID is read once for both.
std::string ReadReplyKey(std::string_view text, int32_t* rid) {
  std::string key = GetStr(text, "RID");
  int32_t value = 0;
  *rid = ReadInteger(key, &value) ? value : 0;
  return key + GetStr(text, "TIME");
}

}  // namespace

std::string ReplyKeyText(std::string_view text) {
  int32_t rid;
  return ReadReplyKey(text, &rid);
}

Request::Request(CommandBatch& batch, std::string_view word, std::string_view text)
    : batch(batch), connection(batch.connection()), word(word), text(text), rid(0) {
  reply_key = ReadReplyKey(text, &rid);
}

}  // namespace grevik
