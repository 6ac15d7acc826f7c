// How much of the logs stays on disk: the server log's period files and the per-workstation
// traffic files older than KeepDays go, and beyond KeepMB in all the oldest go first.
#pragma once

#include <string>
#include <vector>

namespace grevik {

struct LogRetention {
  int keep_days = 0;  // 0 or less: files of any age stay
  int keep_mb = 0;    // 0 or less: no bound on the total size
  bool Off() const { return keep_days <= 0 && keep_mb <= 0; }
};

// [LOG] KeepDays and KeepMB of the settings file.
LogRetention ReadLogRetention();

struct LogFileSet {
  // The server log's configured name: its period files (name'date.ext, also inside month
  // folders [yyyy-mm].log) are looked after. Empty: none.
  std::string log_name;
  // Every .log file in this folder is looked after. Empty: none.
  std::string traffic_folder;
  // Files being written; never removed.
  std::vector<std::string> in_use;
};

// Removes what lies beyond the bounds and logs each file removed; returns how many went.
// A file written within the last two minutes always stays: it may be one being written.
int TidyLogFiles(const LogFileSet& files, LogRetention rules, long long now_ns);

}  // namespace grevik
