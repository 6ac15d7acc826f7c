// The Grevik side of the load: enciphered command lines on one registered connection.
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/grevik_client.h"
#include "loadgen.h"
#include "support/param_text.h"

namespace grevik::loadgen {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr GrevikClient::Timeout kReplyTimeout = 10s;
constexpr int kLockRange = 100000;  // GroupScheduleIDs drawn from 1..kLockRange
constexpr int kKind = 1;

// Request with its reply required: a silent server is an error of the run.
std::string Ask(GrevikClient& client, std::string_view command, std::string_view params) {
  std::optional<std::string> reply = client.Request(command, params, true, kReplyTimeout);
  if (!reply) throw ClientError(std::string(command) + " was not answered");
  return *reply;
}

// Registers with HELO; returns the client identifier that the server handed out.
int Register(GrevikClient& client, int index) {
  std::string reply = Ask(
      client, "HELO",
      "&VERSION=2.3&COMPUTE=LOADGEN-" + std::to_string(index) + "&USER=loadgen&PROJECT=3&MODULE=5");
  int id = GetInt(reply, "INT", 0);
  if (id <= 0) throw ClientError("HELO was refused");
  return id;
}

// One timed loop step: ends with exactly one replied request.
class Step {
 public:
  virtual ~Step() = default;
  virtual void Run(GrevikClient& client) = 0;
};

class PingStep : public Step {
 public:
  void Run(GrevikClient& client) override {
    if (GetStr(Ask(client, "PING", ""), "STR") != "PONG") throw ClientError("PING without PONG");
  }
};

// LOCK on a random record; a granted lock is released at once (UNLOCK has no reply, so it
// travels in one write with the next LOCK, as DEL does with SET on the Redis side).
class LockStep : public Step {
 public:
  explicit LockStep(int index) : random_(index + 1) {}

  void Run(GrevikClient& client) override {
    std::string params = "&GroupScheduleID=" + std::to_string(pick_(random_)) + "&RoomScheduleID=1";
    std::vector<std::string> replies = client.Exchange("LOCK", params, true, kReplyTimeout);
    if (replies.empty()) throw ClientError("LOCK was not answered");
    int id = GetInt(replies.front(), "INT", 0);
    if (id > 0) client.SendLater("UNLOCK", "&ItemID=" + std::to_string(id), true);
  }

 private:
  std::mt19937 random_;
  std::uniform_int_distribution<int> pick_{1, kLockRange};
};

// Subscribes once, then polls its queue.
class SubscriberStep : public Step {
 public:
  SubscriberStep(GrevikClient& client, int client_id) {
    std::string reply =
        Ask(client, "SUBSCRIBE",
            "&ClientID=" + std::to_string(client_id) + "&Kind=" + std::to_string(kKind));
    subscribe_id_ = GetInt(reply, "INT", 0);
    if (subscribe_id_ <= 0) throw ClientError("SUBSCRIBE was refused");
  }

  void Run(GrevikClient& client) override {
    Ask(client, "ISCHANGE", "&SubscribeID=" + std::to_string(subscribe_id_));
  }

 private:
  int subscribe_id_ = 0;
};

// Publishes a change (no reply) and then polls, which times the publication too.
class PublisherStep : public Step {
 public:
  explicit PublisherStep(int client_id) : client_id_(client_id) {}

  void Run(GrevikClient& client) override {
    ++counter_;
    client.Send("CHANGE",
                "&ClientID=" + std::to_string(client_id_) + "&Kind=" + std::to_string(kKind) +
                    "&ResID=" + std::to_string(counter_) + "&ClaimID=" + std::to_string(counter_),
                true);
    Ask(client, "ISCHANGE", "&SubscribeID=0");
  }

 private:
  int client_id_;
  int counter_ = 0;
};

std::unique_ptr<Step> MakeStep(const Options& options, int index, GrevikClient& client,
                               int client_id) {
  switch (options.workload) {
    case Workload::kPing:
      return std::make_unique<PingStep>();
    case Workload::kLock:
      return std::make_unique<LockStep>(index);
    case Workload::kNotify:
      if (index % 2 == 0) return std::make_unique<SubscriberStep>(client, client_id);
      return std::make_unique<PublisherStep>(client_id);
  }
  throw std::logic_error("unknown workload");
}

}  // namespace

Tally RunGrevikWorker(const Options& options, int index, StartLine& start) {
  Tally tally;
  bool waited = false;
  try {
    GrevikClient client;
    client.Connect(options.host, options.port, kReplyTimeout);
    std::unique_ptr<Step> step = MakeStep(options, index, client, Register(client, index));
    waited = true;
    start.WaitForGo();
    tally.latencies_ns.reserve(1 << 14);
    while (Clock::now() < start.deadline) {
      Clock::time_point sent = Clock::now();
      step->Run(client);
      tally.latencies_ns.push_back(ElapsedNs(sent));
    }
  } catch (const std::exception& error) {
    tally.error = error.what();
  }
  if (!waited) start.WaitForGo();
  return tally;
}

}  // namespace grevik::loadgen
