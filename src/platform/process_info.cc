/*
 * Gets the thread identifier and virtual memory size from the kernel, and adjusts the process's
 * open file limit and its handling of SIGXFSZ.
 */
#include "platform/process_info.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace grevik {

uint32_t CurrentThreadId() {
  thread_local uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
  return id;
}

uint64_t VirtualMemoryUsed() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long long pages = 0;
  int read = std::fscanf(f, "%llu", &pages);
  std::fclose(f);
  if (read != 1) return 0;
  // statm counts pages: 1000 pages of 4096 bytes give 4096000.
  return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

void RaiseOpenFileLimit() {
  rlimit limit{};
  // Nothing is left to raise when the soft limit has reached the hard one.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

void IgnoreFileSizeSignal() {
  signal(SIGXFSZ, SIG_IGN);
}

}  // namespace grevik
