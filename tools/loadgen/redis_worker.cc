// The Redis side of the load, for comparison: the same loop shape through hiredis.
#include <hiredis/hiredis.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "loadgen.h"

namespace grevik::loadgen {
namespace {

using Clock = std::chrono::steady_clock;

// Has to equal the range in grevik_worker.cc, or the two sides would meet held locks at different
// rates.
constexpr int kLockRange = 100000;

// hiredis objects must be released by the library's own functions; these let unique_ptr do so on a
// throw as well.
struct ContextDeleter {
  void operator()(redisContext* context) const { redisFree(context); }
};
struct ReplyDeleter {
  void operator()(redisReply* reply) const { freeReplyObject(reply); }
};
using Context = std::unique_ptr<redisContext, ContextDeleter>;
using Reply = std::unique_ptr<redisReply, ReplyDeleter>;

Context Connect(const std::string& address) {
  // The last colon splits the address, so "::1:6379" gives host "::1" and port 6379.
  std::size_t colon = address.rfind(':');
  if (colon == std::string::npos) throw std::runtime_error("--redis needs HOST:PORT");
  timeval timeout{10, 0};
  Context context(redisConnectWithTimeout(address.substr(0, colon).c_str(),
                                          std::stoi(address.substr(colon + 1)), timeout));
  if (!context) throw std::runtime_error("cannot allocate a Redis context");
  if (context->err) throw std::runtime_error(std::string("Redis: ") + context->errstr);
  // The timeout above covers only connecting; this one bounds the later reads and writes.
  redisSetTimeout(context.get(), timeout);
  return context;
}

Reply NextReply(redisContext* context) {
  void* reply = nullptr;
  // redisGetReply first sends whatever commands are buffered, then hands out one reply, in the
  // order of the commands.
  if (redisGetReply(context, &reply) != REDIS_OK || reply == nullptr) {
    throw std::runtime_error(std::string("Redis: ") + context->errstr);
  }
  Reply owned(static_cast<redisReply*>(reply));
  // An error reply ends the worker like a broken connection. The reply is already owned, so the
  // throw frees it.
  if (owned->type == REDIS_REPLY_ERROR)
    throw std::runtime_error("Redis: " + std::string(owned->str));
  return owned;
}

// SET NX on a random key; a granted key is deleted without waiting for that reply, which is
// read ahead of the next SET's (as UNLOCK travels ahead of the next LOCK on the Grevik side).
class LockLoop {
 public:
  LockLoop(redisContext* context, int index) : context_(context), random_(index + 1) {}

  void Step() {
    std::string key = "lock:" + std::to_string(pick_(random_));
    // The SET joins a DEL left in the buffer by the previous step, so both travel together, and
    // the DEL's reply has to be read first. The 30 s expiry frees a key whose DEL is never sent.
    redisAppendCommand(context_, "SET %s x NX PX 30000", key.c_str());
    if (pending_delete_) NextReply(context_);
    // SET NX answers with a status when it stored the key and with nil when the key exists; a key
    // held elsewhere must not be deleted.
    pending_delete_ = NextReply(context_)->type == REDIS_REPLY_STATUS;
    if (pending_delete_) redisAppendCommand(context_, "DEL %s", key.c_str());
  }

  void Finish() {
    // The last DEL is still only buffered; reading its reply is what sends it.
    if (pending_delete_) NextReply(context_);
  }

 private:
  redisContext* context_;
  std::mt19937 random_;
  std::uniform_int_distribution<int> pick_{1, kLockRange};
  bool pending_delete_ = false;
};

}  // namespace

Tally RunRedisWorker(const Options& options, int index, StartLine& start) {
  Tally tally;
  bool waited = false;
  try {
    if (options.workload == Workload::kNotify) {
      throw std::runtime_error("the notify workload has no Redis counterpart");
    }
    Context context = Connect(options.redis);
    LockLoop lock(context.get(), index);
    waited = true;
    start.WaitForGo();
    tally.latencies_ns.reserve(1 << 14);
    while (Clock::now() < start.deadline) {
      Clock::time_point sent = Clock::now();
      if (options.workload == Workload::kPing) {
        redisAppendCommand(context.get(), "PING");
        NextReply(context.get());
      } else {
        lock.Step();
      }
      tally.latencies_ns.push_back(ElapsedNs(sent));
    }
    // Outside the timed loop, so this reply adds no latency sample. After ping there is nothing
    // pending.
    lock.Finish();
  } catch (const std::exception& error) {
    tally.error = error.what();
  }
  // A worker that failed before the start line must still be counted there, or the others would
  // never be released.
  if (!waited) start.WaitForGo();
  return tally;
}

}  // namespace grevik::loadgen
