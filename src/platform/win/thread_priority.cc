/*
 * Puts the calling thread at idle priority, reporting whether the system agreed.
 */
#include "platform/thread_priority.h"

#include <windows.h>

namespace grevik {

bool LowerThisThreadPriority() {
  return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE) != 0;
}

}  // namespace grevik
