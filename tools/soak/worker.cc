/*
 * Drives one simulated client: it connects, registers, then repeats weighted random actions with a
 * short wait after each until the shared pause flag sends it into a checkpoint. Ask and AskLock
 * wait for the server's answer, while Send does not, so the Ping of the checkpoint is what proves
 * that sent commands were handled. A missing or wrong answer throws; Run turns that into one
 * reported failure, closes the connection and gives up the worker's place in the barrier. The
 * model vectors have no mutex of their own: they may be read from outside only while the worker
 * waits in the barrier.
 */
#include "worker.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/param_text.h"

namespace grevik::soak {

namespace {

using namespace std::chrono_literals;

// A busy server may queue a request behind hundreds of others; silence this long is a fault.
constexpr GrevikClient::Timeout kReplyTimeout = 30s;

// The mix of one client's steps, as relative weights in the order of Worker::Action. Reconnecting
// is rare: each one makes the server rewrite its connection list twice.
constexpr double kWeights[] = {
    16,    // kLock
    4,     // kRefreshLock
    10,    // kUnlock
    10,    // kLock2
    4,     // kMoveLock2
    7,     // kUnlock2
    3,     // kSubscribe
    1,     // kUnsubscribe
    8,     // kChange
    14,    // kPoll
    5,     // kPing
    2,     // kKeepAlive
    1,     // kHeloAgain
    0.05,  // kReconnect
};

}  // namespace

// Workers register on their own threads, so the set is guarded; insert reports through its second
// member whether the id was new.
bool MixedContext::NoteClientId(int32_t id) {
  std::lock_guard<std::mutex> lock(ids_mutex_);
  return client_ids_.insert(id).second;
}

// The seed depends on the slot alone (slot 2 gives 15839), so a worker draws from the same random
// sequence in each run, although the timing between threads still varies.
Worker::Worker(int slot, MixedContext& context)
    : slot_(slot),
      context_(context),
      random_(static_cast<unsigned>(slot) * 7919u + 1u),
      actions_(std::begin(kWeights), std::end(kWeights)) {
  // Weights are matched to actions by position. An action added without a weight stops the build
  // here, provided kReconnect stays the last enumerator.
  static_assert(std::size(kWeights) == static_cast<std::size_t>(Action::kReconnect) + 1);
}

std::string Worker::ClientLineText() const {
  return ClientLine(client_id_, "SOAK-" + std::to_string(slot_), Login());
}

void Worker::Fail(const std::string& what) const {
  throw std::runtime_error(what);
}

// The count must be at least 1, because the distribution needs a non-empty range; callers test
// their container for emptiness first.
int Worker::Pick(int count) {
  return std::uniform_int_distribution<int>(0, count - 1)(random_);
}

int Worker::Between(int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(random_);
}

bool Worker::Chance(double probability) {
  return std::bernoulli_distribution(probability)(random_);
}

std::string Worker::Ask(std::string_view command, const std::string& params) {
  ++context_.requests;
  std::optional<std::string> reply = client_.Request(command, params, true, kReplyTimeout);
  if (!reply) Fail(std::string(command) + " " + params + " was not answered within 30 s");
  return *reply;
}

// A negative INT is a refusal and needs a second reply describing the holder. Checking that here
// lets callers read replies[1] as soon as they see a negative id.
std::vector<std::string> Worker::AskLock(std::string_view command, const std::string& params) {
  ++context_.requests;
  std::vector<std::string> replies = client_.Exchange(command, params, true, kReplyTimeout);
  if (replies.empty()) Fail(std::string(command) + " " + params + " was not answered within 30 s");
  if (GetInt(replies.front(), "INT", 0) < 0 && replies.size() < 2) {
    Fail(std::string(command) + " " + params + " was refused without the holder's text");
  }
  return replies;
}

void Worker::Send(std::string_view command, const std::string& params) {
  ++context_.requests;
  client_.Send(command, params, true);
}

void Worker::Connect() {
  client_.Connect(context_.options.host, context_.options.port, kReplyTimeout);
}

// The letter between the numbers keeps logins distinct: slot 1 in generation 23 is s1g23, slot 12
// in generation 3 is s12g3.
std::string Worker::Login() const {
  std::string login = "s";
  login += std::to_string(slot_);
  login += 'g';
  login += std::to_string(generation_);
  return login;
}

int32_t Worker::Helo() {
  return GetInt(Ask("HELO", "&VERSION=2.3&COMPUTE=SOAK-" + std::to_string(slot_) +
                                "&USER=" + Login() + "&PROJECT=3&MODULE=5"),
                "INT", 0);
}

void Worker::Ping() {
  if (GetStr(Ask("PING", ""), "STR") != "PONG") Fail("PING was not answered PONG");
}

void Worker::Register() {
  const int32_t previous = client_id_;
  const int32_t id = Helo();
  if (id <= 0) Fail("HELO answered " + std::to_string(id));
  if (id <= previous) {
    Fail("HELO on a new connection answered " + std::to_string(id) + ", not above " +
         std::to_string(previous));
  }
  // The test above knows only this worker's earlier ids; this one covers those of all workers.
  if (!context_.NoteClientId(id))
    Fail("HELO handed out client id " + std::to_string(id) + " again");
  client_id_ = id;
}

void Worker::Run() {
  try {
    Connect();
    Register();
    for (;;) {
      // The flag is looked at only between steps, so a checkpoint finds the model in step with the
      // commands sent.
      if (context_.pause.load()) {
        if (!Checkpoint()) return;
        continue;
      }
      Step(static_cast<Action>(actions_(random_)));
      Think();
    }
  } catch (const std::exception& error) {
    context_.failures.Add("client SOAK-" + std::to_string(slot_) + " (id " +
                          std::to_string(client_id_) + "): " + error.what());
    // The model is emptied before the barrier is left, since the drop may complete a round and let
    // the checker read it.
    Abandon();
    // Dropping counts as arrival in the current round and lowers the number expected later, so the
    // others do not wait for a worker that has ended.
    context_.sync.arrive_and_drop();
  }
}

bool Worker::Checkpoint() {
  // The PONG comes after everything sent before it, replies or not, has been handled.
  Ping();
  // Nobody polls before every worker still in the barrier has had its PONG; otherwise a poll could
  // miss a change still under way from another client.
  context_.sync.arrive_and_wait();
  DrainSubscriptions();
  context_.sync.arrive_and_wait();
  // Between the previous round and this one the models must stay untouched, because they are being
  // compared.
  context_.sync.arrive_and_wait();
  return !context_.stop.load();
}

// With think_ms at 20 the wait is 0 to 40 ms, 20 on average; with 0 there is no wait.
void Worker::Think() {
  const int most = 2 * context_.options.think_ms;
  if (most > 0) std::this_thread::sleep_for(std::chrono::milliseconds(Between(0, most)));
}

void Worker::Step(Action action) {
  switch (action) {
    case Action::kLock:
      return Lock();
    case Action::kRefreshLock:
      return RefreshLock();
    case Action::kUnlock:
      return Unlock();
    case Action::kLock2:
      return Lock2();
    case Action::kMoveLock2:
      return MoveLock2();
    case Action::kUnlock2:
      return Unlock2();
    case Action::kSubscribe:
      return Subscribe();
    case Action::kUnsubscribe:
      return Unsubscribe();
    case Action::kChange:
      return Change();
    case Action::kPoll:
      if (subscriptions_.empty()) return Subscribe();
      return Poll(subscriptions_[Pick(static_cast<int>(subscriptions_.size()))], false);
    case Action::kPing:
      return Ping();
    case Action::kKeepAlive:
      if (GetStr(Ask("KEEP_ALIVE", ""), "STR") != "I am alive!") Fail("KEEP_ALIVE answer");
      return;
    case Action::kHeloAgain: {
      // Repeating HELO on an open connection must give the same id, whereas Register demands a
      // higher one after reconnecting.
      const int32_t id = Helo();
      if (id != client_id_) Fail("a second HELO answered " + std::to_string(id));
      return;
    }
    case Action::kReconnect:
      return Reconnect();
  }
}

// The client goes away (politely with BYE, or by just closing) and comes back as a new
// client: its locks and subscriptions must go with the old record.
void Worker::Reconnect() {
  if (Chance(0.5)) Send("BYE", "");
  client_.Close();
  ++context_.reconnects;
  // Saved before the clear below, with their old ids, so that DrainSubscriptions can still poll
  // them.
  for (Subscription& subscription : subscriptions_) orphans_.push_back(std::move(subscription));
  subscriptions_.clear();
  locks_.clear();
  interval_locks_.clear();
  // Must precede Register, because HELO sends the login, which contains the generation.
  ++generation_;
  Connect();
  Register();
}

void Worker::Abandon() {
  client_.Close();
  locks_.clear();
  interval_locks_.clear();
  subscriptions_.clear();
  orphans_.clear();
}

void Worker::Finish(bool bye) {
  if (!client_.IsOpen()) return;
  try {
    if (bye) client_.Send("BYE", "", true);
  } catch (const ClientError&) {
    // The server's end is checked by the lists afterwards.
  }
  client_.Close();
}

}  // namespace grevik::soak
