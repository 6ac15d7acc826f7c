// Thread priorities.
#pragma once

namespace grevik {

// Gives the calling thread alone the lowest scheduling priority (SCHED_IDLE, else nice 19): it runs
// when no other thread of the machine wants the CPU. False when the system refused.
bool LowerThisThreadPriority();

}  // namespace grevik
