#include "platform/process_info.h"

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

namespace grevik {

uint32_t CurrentThreadId() {
  return GetCurrentThreadId();
}

// The process's memory status: its virtual address space less what is still available.
uint64_t VirtualMemoryUsed() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return status.ullTotalVirtual - status.ullAvailVirtual;
}

uint64_t ResidentMemoryUsed() {
  PROCESS_MEMORY_COUNTERS counters{};
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.WorkingSetSize;
}

// Windows has no descriptor limit to lift and no file size signal.
void RaiseOpenFileLimit() {}

void IgnoreFileSizeSignal() {}

}  // namespace grevik
