// The metrics page in the Prometheus text format: the process counters (server_counters.h),
// the table sizes and the process's memory.
#pragma once

#include <string>

#include "server/api_snapshot.h"

namespace grevik {

inline constexpr char kMetricsContentType[] = "text/plain; version=0.0.4";

// Every metric family with its HELP and TYPE lines; counts are the tables' sizes.
std::string MetricsText(const TableCounts& counts);

}  // namespace grevik
