// The connection list: every client record, newest first, written to the log and to a file
// that always holds the latest list only.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "registry/client_item.h"

namespace grevik {

class TClients;

// What an export of a table keeps for the next one. Guarded by RegistryLock.
struct ConnectListMemory {
  // A record's payload line with the record text it was made from, so that an export formats
  // only the records whose text changed since the last one.
  struct RecordLine {
    std::string text;
    std::string line;
    uint64_t export_number = 0;
  };
  std::unordered_map<const TClientItem*, RecordLine> lines;
  uint64_t exports = 0;
  // The texts of the last export, the payload and its log line. They keep their memory, so
  // that the next export of about the same size needs no fresh pages.
  std::string payload;
  std::string log_line;
  // The error of the last file write, empty after a write that worked.
  std::string last_file_error;
};

// " Clients.Count=n " and, per record from the last to the first, a line break and its
// record text's pairs as KEY=value;<tab> (decoded, at most 100 pairs; characters below 32 of a
// value escaped, so that every line stays the server's). A record's line is formatted again
// only when its record text changed since the last call. Call with RegistryLock held.
std::string ConnectListPayload(const TClients& clients);

// Logs the payload and writes the file. Call with RegistryLock held. A file that cannot be
// written fails no caller: its error is logged when it differs from the last one, and so is
// the first write that works again.
void ExportConnectList(const TClients& clients);

// Replaces [general] ConnectListFile (default "ConnectList.txt"; empty: no file) with a file
// log holding the session header, the payload as one block and the session end.
void WriteConnectListFile(const std::string& payload);

}  // namespace grevik
