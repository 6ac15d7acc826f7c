// Shared pieces of grevik-soak: the options, the collector of problems found by any thread,
// the server's resident memory, and the two phases (mixed commands from many clients with
// checkpoints; many idle registered connections).
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace grevik::soak {

struct Options {
  std::string host = "127.0.0.1";
  int port = 7799;
  int connections = 500;  // clients of the mixed phase; 0 skips it
  int seconds = 600;      // length of the mixed phase
  int idle = 0;           // connections of the idle phase; 0 skips it
  int pid = 0;            // the server's process, for its resident memory; 0: not measured
  int think_ms = 20;      // a client waits 0 to twice this between two commands
};

// Problems found anywhere in the run. The first few are printed when they happen; the run
// fails when there is any.
class Failures {
 public:
  void Add(const std::string& message);
  int64_t count() const;

 private:
  static constexpr int64_t kPrinted = 30;
  mutable std::mutex mutex_;
  int64_t count_ = 0;
};

// The resident set (VmRSS) of the process in bytes; nullopt when it cannot be read.
std::optional<int64_t> ResidentBytes(int pid);
// "12.3 MiB"
std::string MiBText(int64_t bytes);

// N clients of mixed commands for options.seconds, with checkpoints that compare the server's
// tables with the clients' models and sample the server's memory; prints its report.
void RunMixedPhase(const Options& options, Failures& failures);

// options.idle registered connections held open; prints the server's memory with them.
void RunIdlePhase(const Options& options, Failures& failures);

}  // namespace grevik::soak
