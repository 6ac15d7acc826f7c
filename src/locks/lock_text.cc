#include "locks/lock_text.h"

#include <memory>
#include <utility>

#include "protocol/list_reply.h"

namespace grevik {
namespace {

// The view of one lock; its holder's names are copied for it alone.
template <typename Item>
LockView ViewOf(const Item& lock) {
  LockViews views;
  return views.Of(lock);
}

void WriteLockPairs(PairWriter& pairs, const LockView& lock, TDateTime now) {
  pairs.Str("COMPNAME", lock.holder ? std::string_view(lock.holder->comp_name) : "");
  pairs.Str("LOGIN", lock.holder ? std::string_view(lock.holder->login) : "");
  pairs.DateTime("REGDATE", lock.reg_date);
  pairs.DateTime("UPDDATE", lock.upd_date);
  pairs.DateTime("NOW", now);
  pairs.Int("Schema", lock.schema);
  pairs.Float("UPDDATE64", static_cast<double>(lock.upd_counter));
  pairs.Float("LifeTime", static_cast<double>(lock.life_time));
  pairs.Bool("AutoDelete", lock.auto_delete);
  pairs.Str("SessionID", lock.session_id);
}

}  // namespace

std::string LockText(const TLockBaseItem& lock) {
  ParamTextWriter text;
  WriteLockPairs(text, ViewOf(lock), Now());
  return text.Take();
}

std::string RecordLockText(const TLockItem& lock) {
  ParamTextWriter text;
  WriteLockListPairs(text, ViewOf(lock), Now());
  return text.Take();
}

std::string IntervalLockListText(const TLock2Item& lock) {
  ParamTextWriter text;
  WriteLockListPairs(text, ViewOf(lock), Now());
  return text.Take();
}

void WriteLockListPairs(PairWriter& pairs, const LockView& lock, TDateTime now) {
  WriteLockPairs(pairs, lock, now);
  pairs.Int("GROUPSCHEDULE", lock.key1);
  pairs.Int("ROOMSSCHEDULE", lock.key2);
  pairs.Int("REF1", lock.key1);
  pairs.Int("REF2", lock.key2);
  pairs.Int("CLIENTID", lock.holder ? lock.holder->id : 0);
}

size_t LockListTextEstimate(const LockView& lock) {
  constexpr size_t kFixedBytes = 256;  // the keys, times and numbers
  size_t bytes = kFixedBytes + lock.session_id.size();
  if (lock.holder) bytes += lock.holder->comp_name.size() + lock.holder->login.size();
  return bytes;
}

void SendLockList(const Request& request, std::vector<LockView> locks) {
  size_t estimate = 0;
  for (const LockView& lock : locks) estimate += LockListTextEstimate(lock);
  const size_t count = locks.size();
  auto shared = std::make_shared<const std::vector<LockView>>(std::move(locks));
  // NOW shows when the list was asked for, not when it is built.
  SendListReply(request, "LOCKS", count, estimate, [shared, now = Now()](ListWriter& writer) {
    for (const LockView& lock : *shared) {
      writer.BeginItem();
      WriteLockListPairs(writer, lock, now);
    }
  });
}

}  // namespace grevik
