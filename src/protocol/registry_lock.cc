#include "protocol/registry_lock.h"

namespace grevik {

RegistryMutex& RegistryLock() {
  static RegistryMutex lock;
  return lock;
}

}  // namespace grevik
