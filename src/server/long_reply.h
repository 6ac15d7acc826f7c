// LongReply: a reply in a Session's output queue that is too long to build or seal on the
// thread of the command connections. Its text is built (when it was queued unbuilt) on a thread
// of the long lists, and sealed slice by slice, one slice ahead of the writes, on a thread of
// the seals, so that a slice never waits behind a long build. The session's strand alone reads
// and changes the fields; a job touches only what it was handed (and the sealer while sealing).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/sealing.h"
#include "support/work_thread.h"

namespace grevik {

struct LongReply {
  enum class State { kUnbuilt, kBuilding, kBuilt };

  // A text to seal.
  LongReply(std::string_view plain, std::string_view key_text)
      : state(State::kBuilt), text(plain), sealer(std::in_place, text, key_text) {}
  // A text to build first; counted: what the queue counts for it until it is built.
  LongReply(std::function<std::string()> build_text, std::string_view key_text, size_t counted)
      : build(std::move(build_text)), key(key_text), counted(counted) {}

  // Takes the built text and makes its sealer.
  void SetText(std::string built) {
    text = std::move(built);
    sealer.emplace(text, key);
    state = State::kBuilt;
  }

  State state = State::kUnbuilt;
  std::function<std::string()> build;  // moved to the job that builds it
  std::string key;
  size_t counted = 0;
  bool queued = false;  // counted in the queue
  std::string text;
  std::optional<ReplySealer> sealer;
  bool sealing = false;  // a slice is being sealed
  bool slice_ready = false;
  bool last_slice = false;  // the ready slice ends the reply (its line end included)
  std::string slice;
};

// Where long reply texts are built, in the order asked.
WorkThread& ReplyBuildThread();
// Where their slices are sealed.
WorkThread& ReplySealThread();
// Returns once the work handed to both so far is done: before the sessions' io_context goes.
void DrainLongReplyWork();

// The digits of the reply's next slice, the line end after the last one; *last once it ends.
// On the seal thread.
std::string SealSlice(LongReply& reply, size_t max_bytes, bool* last);

}  // namespace grevik
