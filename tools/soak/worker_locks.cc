// Record locks and interval locks of one soak client. The server decides between clients; the
// client checks what it can know for sure: a refusal names a lock that matches the request,
// a refusal by its own lock names one it holds, a grant never ignores one of its own locks,
// and identifiers only grow.
#include <algorithm>

#include "support/param_text.h"
#include "worker.h"

namespace grevik::soak {

namespace {

constexpr std::size_t kMaxLocks = 4;
constexpr std::size_t kMaxIntervalLocks = 3;
// Repeats act as weights: schemas 3 and 4 are each drawn twice in six, 0 and 1 once in six.
constexpr int32_t kRecordSchemas[] = {0, 1, 3, 3, 4, 4};
// The largest unsigned 32-bit value, which is also what -1 becomes in that type; the request sends
// it as LifeTime=-1.
constexpr uint32_t kNeverExpires = 4294967295u;
constexpr double kFirstDay = 45000;  // 2023-03-15; only the order of the days matters

// Returns end() when no lock has the id, so callers compare before they dereference.
template <typename Lock>
typename std::vector<Lock>::iterator FindById(std::vector<Lock>& locks, int32_t id) {
  return std::find_if(locks.begin(), locks.end(), [id](const Lock& lock) { return lock.id == id; });
}

// Shared by new requests, which pass item id 0 and so send no ItemID, and by refreshes, which name
// the lock they mean.
std::string RecordLockParams(const RecordLock& lock, bool can_update, int32_t item_id) {
  std::string params = "&GroupScheduleID=" + std::to_string(lock.ref1) +
                       "&RoomScheduleID=" + std::to_string(lock.ref2) +
                       "&Schema=" + std::to_string(lock.schema);
  if (can_update) params += "&CanUpdate=1";
  if (item_id > 0) params += "&ItemID=" + std::to_string(item_id);
  if (!lock.session.empty()) params = SetStr(params, "SessionID", lock.session);
  if (lock.auto_delete) params += "&AutoDelete=1&LifeTime=-1";
  return params;
}

}  // namespace

// Asks for a random record lock and sorts the answer into three cases: a negative id is a refusal
// by that lock, the id of a held lock is a refresh, and a higher id than before is a new grant.
// The model changes only after the checks of its case have passed.
void Worker::Lock() {
  if (locks_.size() >= kMaxLocks) return Unlock();
  RecordLock wanted;
  wanted.client_id = client_id_;
  wanted.schema = kRecordSchemas[Pick(static_cast<int>(std::size(kRecordSchemas)))];
  // With 500 clients this is 1 to 516, narrow enough for clients holding up to four locks each to
  // get in each other's way.
  wanted.ref1 = Between(1, context_.options.connections + 16);
  wanted.ref2 = Between(wanted.schema == 0 ? 0 : 1, 3);  // under schema 0, Ref2 0 is the whole Ref1
  const bool can_update = Chance(0.25);
  // A session is sent only along with CanUpdate, in about 15 of 100 requests (0.25 times 0.6),
  // split evenly between A and B.
  if (can_update && Chance(0.6)) wanted.session = Chance(0.5) ? "A" : "B";
  if (Chance(0.1)) {
    wanted.auto_delete = true;
    wanted.life_time = kNeverExpires;
  }
  // Without CanUpdate the server searches with an empty session text: any session matches.
  const LockRequest request{wanted.schema, wanted.ref1, wanted.ref2,
                            can_update ? wanted.session : ""};
  const std::string params = RecordLockParams(wanted, can_update, 0);
  std::vector<std::string> replies = AskLock("LOCK", params);
  const int32_t id = GetInt(replies.front(), "INT", 0);
  if (id == 0) Fail("LOCK " + params + " answered 0");
  if (id < 0) {
    ++context_.refusals;
    return CheckRecordHolder(request, can_update, -id, GetStr(replies[1], "STR"));
  }
  auto own = FindById(locks_, id);
  if (own != locks_.end()) {
    // Answering with a held id is right only if the request allowed an update and its keys match
    // that lock.
    if (!can_update || !RecordLockMatches(*own, request)) {
      Fail("LOCK " + params + " answered the id of own lock " + EntryLine(*own));
    }
    wanted.id = id;
    *own = wanted;  // a refresh takes the request's keys and settings
    return;
  }
  // This has to come after the search among own locks, because a refresh rightly answers an older
  // id.
  if (id <= last_lock_id_) {
    Fail("LOCK granted id " + std::to_string(id) + ", not above " + std::to_string(last_lock_id_));
  }
  // A matching own lock should have led to a refresh or a refusal, so a new id beside it is an
  // error.
  for (const RecordLock& held : locks_) {
    if (RecordLockMatches(held, request)) {
      Fail("LOCK " + params + " granted a new lock although own " + EntryLine(held) + " matches");
    }
  }
  wanted.id = last_lock_id_ = id;
  locks_.push_back(wanted);
}

// Takes the id already made positive. The holder must match the request whoever owns it; the rest
// can be checked only when the holder is this client.
void Worker::CheckRecordHolder(const LockRequest& request, bool can_update, int32_t id,
                               const std::string& holder_text) {
  const RecordLock holder = RecordLockOfText(holder_text);
  if (!RecordLockMatches(holder, request)) {
    Fail("LOCK on schema " + std::to_string(request.schema) + " refs " +
         std::to_string(request.ref1) + "/" + std::to_string(request.ref2) +
         " was refused by a lock that does not match it: " + EntryLine(holder));
  }
  // What another client holds is unknown here. Locks of this worker's earlier connections fall
  // under this too, as they carry a former client id.
  if (holder.client_id != client_id_) return;
  if (can_update) Fail("LOCK with CanUpdate was refused by own " + EntryLine(holder));
  auto own = FindById(locks_, id);
  // Comparing the printed entries checks the whole line at once, not just the id.
  if (own == locks_.end() || EntryLine(*own) != EntryLine(holder)) {
    Fail("LOCK was refused by lock " + std::to_string(id) +
         " of this client, which it does not hold as " + EntryLine(holder));
  }
}

void Worker::RefreshLock() {
  if (locks_.empty()) return Lock();
  const RecordLock& lock = locks_[Pick(static_cast<int>(locks_.size()))];
  // Sends the lock's present keys and settings back unchanged, so a successful refresh leaves the
  // model as it is.
  const std::string params = RecordLockParams(lock, true, lock.id);
  std::vector<std::string> replies = AskLock("LOCK", params);
  const int32_t id = GetInt(replies.front(), "INT", 0);
  // A refusal fails here too, since its negative id can never equal that of a held lock.
  if (id != lock.id) Fail("refreshing own lock " + params + " answered " + std::to_string(id));
}

void Worker::Unlock() {
  if (locks_.empty()) return;
  auto lock = locks_.begin() + Pick(static_cast<int>(locks_.size()));
  // A negative schema matches no keys, so an unknown identifier could not release others' locks.
  Send("UNLOCK", "&ItemID=" + std::to_string(lock->id) + "&Schema=-1");
  // Dropped from the model at once, though UNLOCK has no reply; the Ping at the next checkpoint
  // makes sure the server has handled it before the lists are compared.
  locks_.erase(lock);
}

IntervalLock Worker::RandomInterval() {
  IntervalLock lock;
  lock.client_id = client_id_;
  lock.schema = Between(1, 2);
  lock.int1 = Between(1, context_.options.connections / 2 + 8);
  lock.int2 = Between(0, 3);  // 0 is every Int2 of the Int1
  // Dates lie on quarter days, which a double holds exactly. Draws of 10 and 6 give 45002.5 to
  // 45004; a second draw of 0 gives an interval that starts and ends at the same moment.
  lock.date1 = kFirstDay + 0.25 * Between(0, 120);
  lock.date2 = lock.date1 + 0.25 * Between(0, 12);
  return lock;
}

void Worker::Lock2() {
  if (interval_locks_.size() >= kMaxIntervalLocks) return Unlock2();
  IntervalLock wanted = RandomInterval();
  const std::string params =
      SetStr("&Int1=" + std::to_string(wanted.int1) + "&Int2=" + std::to_string(wanted.int2) +
                 "&Date1=" + FloatText(wanted.date1) + "&Date2=" + FloatText(wanted.date2) +
                 "&Schema=" + std::to_string(wanted.schema),
             "ParamStr", "&SLOT=" + std::to_string(slot_));
  std::vector<std::string> replies = AskLock("LOCK2", params);
  const int32_t id = GetInt(replies.front(), "INT", 0);
  if (id == 0) Fail("LOCK2 " + params + " answered 0");
  // Worked out before the answer is judged, because a grant must have no conflict with own locks.
  const bool conflicts_with_own =
      std::any_of(interval_locks_.begin(), interval_locks_.end(),
                  [&](const IntervalLock& held) { return IntervalLocksConflict(held, wanted); });
  if (id > 0) {
    if (id <= last_lock2_id_) Fail("LOCK2 granted id " + std::to_string(id) + " again");
    // Interval locks have no refresh through LOCK2, so even an own lock in the way must cause a
    // refusal.
    if (conflicts_with_own) Fail("LOCK2 " + params + " was granted over an own interval lock");
    wanted.id = last_lock2_id_ = id;
    interval_locks_.push_back(wanted);
    return;
  }
  ++context_.refusals;
  const std::string holder = GetStr(replies[1], "STR");
  if (GetInt(holder, "Schema", -1) != wanted.schema) Fail("LOCK2 refused by " + holder);
  // The login includes the generation, so a lock left by an earlier connection, such as s7g1 when
  // this one is s7g2, counts as another client's.
  if (GetStr(holder, "LOGIN") != Login()) {
    return;
  }
  // The refusal carries the holder's id negated; that lock must be in the model and really overlap
  // the request.
  auto own = FindById(interval_locks_, -id);
  if (own == interval_locks_.end() || !IntervalLocksConflict(*own, wanted)) {
    Fail("LOCK2 " + params + " was refused by interval lock " + std::to_string(-id) +
         " of this client, which it does not hold in the way");
  }
}

void Worker::MoveLock2() {
  if (interval_locks_.empty()) return Lock2();
  IntervalLock& lock = interval_locks_[Pick(static_cast<int>(interval_locks_.size()))];
  // Only the dates are replaced in the copy. The other keys stay, so the conflict test sees the
  // lock as it would be after the move.
  IntervalLock moved = lock;
  const IntervalLock dates = RandomInterval();
  moved.date1 = dates.date1;
  moved.date2 = dates.date2;
  const std::string params = "&ItemID=" + std::to_string(lock.id) +
                             "&Date1=" + FloatText(moved.date1) +
                             "&Date2=" + FloatText(moved.date2);
  std::vector<std::string> replies = AskLock("UPDLOCK2", params);
  const int32_t id = GetInt(replies.front(), "INT", 0);
  const bool conflicts_with_own =
      std::any_of(interval_locks_.begin(), interval_locks_.end(), [&](const IntervalLock& held) {
        // The lock itself is left out, since its old dates may overlap the new ones: moving days
        // 10 to 12 to days 11 to 13 is no conflict.
        return held.id != lock.id && IntervalLocksConflict(held, moved);
      });
  if (id == lock.id) {
    if (conflicts_with_own) Fail("UPDLOCK2 " + params + " moved a lock over an own lock");
    // Written through the reference into the model, and only on success; after a refusal the old
    // dates still hold.
    lock = moved;
    return;
  }
  // Unlike LOCK2, a refusal here negates the id of the lock being moved, not the holder's: for
  // lock 42 the answer is 42 or -42.
  if (id != -lock.id) Fail("UPDLOCK2 " + params + " answered " + std::to_string(id));
  ++context_.refusals;
  const std::string holder = GetStr(replies[1], "STR");
  if (GetInt(holder, "Schema", -1) != lock.schema) Fail("UPDLOCK2 refused by " + holder);
  const bool own_holder = GetStr(holder, "LOGIN") == Login();
  // The answer does not give the holder's id as a number, so the check asks only that some own
  // lock is in the way.
  if (own_holder && !conflicts_with_own) {
    Fail("UPDLOCK2 " + params + " was refused by an own lock, but none is in the way");
  }
}

void Worker::Unlock2() {
  if (interval_locks_.empty()) return;
  auto lock = interval_locks_.begin() + Pick(static_cast<int>(interval_locks_.size()));
  Send("UNLOCK2", "&ItemID=" + std::to_string(lock->id));
  interval_locks_.erase(lock);
}

}  // namespace grevik::soak
