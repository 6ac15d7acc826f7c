#include "platform/thread_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace grevik {

bool LowerThisThreadPriority() {
  // SCHED_IDLE yields to any other runnable thread at once; nice 19 alone still takes a share
  // and delays the wake-up of the threads that serve workstations.
  sched_param param{};
  if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) == 0) return true;
  // On Linux the nice value belongs to the thread named by its thread ID.
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  return setpriority(PRIO_PROCESS, tid, 19) == 0;
}

}  // namespace grevik
