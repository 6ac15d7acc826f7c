#include "server/long_reply.h"

namespace grevik {

WorkThread& ReplyBuildThread() {
  static auto* thread = new WorkThread;
  return *thread;
}

WorkThread& ReplySealThread() {
  static auto* thread = new WorkThread;
  return *thread;
}

void DrainLongReplyWork() {
  // A build done now may still hand a slice to seal.
  ReplyBuildThread().Drain();
  ReplySealThread().Drain();
}

std::string SealSlice(LongReply& reply, size_t max_bytes, bool* last) {
  std::string slice;
  *last = reply.sealer->SealSome(&slice, max_bytes);
  if (*last) slice += "\r\n";
  return slice;
}

}  // namespace grevik
