// One command line as its handler and the reply builders see it, parsed once: the batch of its
// read and the connection it came on, the command word, the parameter text, and the RID and
// TIME that replies echo and are sealed under.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/command_batch.h"
#include "protocol/connection.h"

namespace grevik {

// The request's RID text followed by its TIME text, as the client sent them.
std::string ReplyKeyText(std::string_view text);

struct Request {
  // text must outlive the request.
  Request(CommandBatch& batch, std::string_view word, std::string_view text);

  CommandBatch& batch;
  Connection& connection;  // the batch's
  std::string_view word;
  std::string_view text;
  int32_t rid;            // RID read as a number (0 when missing or not one)
  std::string reply_key;  // ReplyKeyText(text)
};

}  // namespace grevik
