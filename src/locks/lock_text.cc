#include "locks/lock_text.h"

#include "support/param_text.h"

namespace grevik {
namespace {

std::string WithReferences(const TLockBaseItem& lock, int32_t ref1, int32_t ref2) {
  std::string text = LockText(lock);
  text = SetInt(text, "GROUPSCHEDULE", ref1);
  text = SetInt(text, "ROOMSSCHEDULE", ref2);
  text = SetInt(text, "REF1", ref1);
  text = SetInt(text, "REF2", ref2);
  return SetInt(text, "CLIENTID", lock.Client ? lock.Client->ID : 0);
}

}  // namespace

std::string LockText(const TLockBaseItem& lock) {
  std::string text = SetStr({}, "COMPNAME", lock.Client ? lock.Client->CompName : "");
  text = SetStr(text, "LOGIN", lock.Client ? lock.Client->Login : "");
  text = SetDateTime(text, "REGDATE", lock.RegDate);
  text = SetDateTime(text, "UPDDATE", lock.UpdDate);
  text = SetDateTime(text, "NOW", Now());
  text = SetInt(text, "Schema", lock.Schema);
  text = SetFloat(text, "UPDDATE64", static_cast<double>(lock.UpdCounter));
  text = SetFloat(text, "LifeTime", static_cast<double>(lock.LifeTime));
  text = SetBool(text, "AutoDelete", lock.AutoDelete);
  return SetStr(text, "SessionID", lock.SessionID);
}

std::string RecordLockText(const TLockItem& lock) {
  return WithReferences(lock, lock.Ref1, lock.Ref2);
}

std::string IntervalLockListText(const TLock2Item& lock) {
  return WithReferences(lock, lock.Int1, lock.Int2);
}

void AppendLocksItem(std::string& text, std::string_view item) {
  text += text.empty() ? "&LOCKS=" : "|";
  text += ParamEncodeItem(item);
}

}  // namespace grevik
