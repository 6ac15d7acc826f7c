// RegistryLock: the one re-entrant lock of every server table and of the traffic log.
#pragma once

#include <mutex>

namespace grevik {

std::recursive_mutex& RegistryLock();

}  // namespace grevik
