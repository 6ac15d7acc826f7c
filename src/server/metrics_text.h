// The metrics page in the Prometheus text format: the server's counters (server_counters.h),
// the log's line counts, the table sizes and the process's memory.
#pragma once

#include <string>

#include "server/api_snapshot.h"
#include "support/server_counters.h"

namespace grevik {

inline constexpr char kMetricsContentType[] = "text/plain; version=0.0.4";

// Every metric family with its HELP and TYPE lines; counts are the tables' sizes.
std::string MetricsText(const ServerCounters& counters, const TableCounts& counts);

}  // namespace grevik
