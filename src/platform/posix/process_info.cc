/*
 * Reads the thread's identifier and the process's memory use from the kernel, and changes two
 * process-wide settings: the open file limit and the reaction to SIGXFSZ.
 */
#include "platform/process_info.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace grevik {

uint32_t CurrentThreadId() {
  // Each thread makes the system call once and then reuses its own copy.
  thread_local uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
  return id;
}

namespace {

// Field 0 (size) or 1 (resident) of /proc/self/statm, in bytes; 0 when unknown.
uint64_t StatmBytes(int field) {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long long pages[2] = {0, 0};
  int read = std::fscanf(f, "%llu %llu", &pages[0], &pages[1]);
  std::fclose(f);
  // fscanf returns how many numbers it converted: field 1 needs 2 of them, field 0 needs 1.
  if (read <= field) return 0;
  return pages[field] * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

uint64_t VirtualMemoryUsed() {
  return StatmBytes(0);
}

uint64_t ResidentMemoryUsed() {
  return StatmBytes(1);
}

void RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

void IgnoreFileSizeSignal() {
  // With the signal ignored, a write past the limit fails with EFBIG.
  signal(SIGXFSZ, SIG_IGN);
}

}  // namespace grevik
