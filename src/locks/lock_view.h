// LockView: a lock as its texts and the API show it, copied under RegistryLock and read
// without it. The copy is cheap: long texts are shared, and the views made by one LockViews
// share one copy of each holder's names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "locks/lock_item.h"
#include "support/date_time.h"
#include "support/shared_text.h"

namespace grevik {

struct LockHolder {
  int32_t id = 0;
  std::string comp_name;
  std::string login;
};

struct LockView {
  std::shared_ptr<const LockHolder> holder;  // null for a lock without an owner
  int32_t id = 0;
  int32_t schema = 0;
  TDateTime reg_date = 0;
  TDateTime upd_date = 0;
  int64_t upd_counter = 0;
  uint32_t life_time = 0;
  bool auto_delete = false;
  SharedText session_id;
  int32_t key1 = 0;  // Ref1, or Int1 of an interval lock
  int32_t key2 = 0;  // Ref2, or Int2
  // Interval locks only.
  TDateTime date1 = 0;
  TDateTime date2 = 0;
  SharedText param_str;
};

// Makes views; call with RegistryLock held. Holders are kept by client ID (never reused), so
// one LockViews may serve several holds of the lock.
class LockViews {
 public:
  // What both kinds share; the keys stay 0.
  LockView Of(const TLockBaseItem& lock);
  LockView Of(const TLockItem& lock);
  LockView Of(const TLock2Item& lock);

 private:
  std::unordered_map<int32_t, std::shared_ptr<const LockHolder>> holders_;
};

}  // namespace grevik
