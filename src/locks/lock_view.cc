/*
 * Copies a lock into a LockView: the base overload fills what both kinds share, and the record and
 * interval overloads add their own keys.
 */
#include "locks/lock_view.h"

namespace grevik {

LockView LockViews::Of(const TLockBaseItem& lock) {
  LockView view;
  if (const TClientItem* client = lock.Client) {
    // A client seen for the first time gives a null entry here, so its names are copied once and
    // later views share them.
    std::shared_ptr<const LockHolder>& holder = holders_[client->ID];
    if (!holder) {
      holder = std::make_shared<const LockHolder>(
          LockHolder{client->ID, client->CompName, client->Login});
    }
    view.holder = holder;
  }
  view.id = lock.ID;
  view.schema = lock.Schema;
  view.reg_date = lock.RegDate;
  view.upd_date = lock.UpdDate;
  view.upd_counter = lock.UpdCounter;
  view.life_time = lock.LifeTime;
  view.auto_delete = lock.AutoDelete;
  view.session_id = lock.SessionID;
  return view;
}

LockView LockViews::Of(const TLockItem& lock) {
  // The cast picks the base overload; without it this one would call itself without end.
  LockView view = Of(static_cast<const TLockBaseItem&>(lock));
  view.key1 = lock.Ref1;
  view.key2 = lock.Ref2;
  return view;
}

LockView LockViews::Of(const TLock2Item& lock) {
  LockView view = Of(static_cast<const TLockBaseItem&>(lock));
  view.key1 = lock.Int1;
  view.key2 = lock.Int2;
  view.date1 = lock.Date1;
  view.date2 = lock.Date2;
  view.param_str = lock.ParamStr;
  return view;
}

}  // namespace grevik
