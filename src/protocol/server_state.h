// ServerState: what the server's parts share besides their tables: RegistryLock, the traffic
// log and the writer of its files, the access lists in force, the counters and the command
// key. The main object owns one and hands it to what uses it; a test makes its own. Only the
// log is process-wide.
#pragma once

#include "protocol/access_lists.h"
#include "protocol/registry_lock.h"
#include "protocol/sealing.h"
#include "protocol/traffic_log.h"
#include "protocol/traffic_writer.h"
#include "support/server_counters.h"

namespace grevik {

struct ServerState {
  RegistryMutex registry_lock;
  // Written with registry_lock held; its files through traffic_files.
  TrafficLog traffic{registry_lock};
  TrafficWriter traffic_files;
  AccessListCache access_lists;
  ServerCounters counters;
  // Set before any connection is served.
  CommandKey command_key;
};

}  // namespace grevik
