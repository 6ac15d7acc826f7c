/*
 * Creates the one shared mutex on the first call, thread-safely.
 */
#include "protocol/registry_lock.h"

namespace grevik {

std::recursive_mutex& RegistryLock() {
  static std::recursive_mutex lock;
  return lock;
}

}  // namespace grevik
