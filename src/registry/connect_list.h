// The connection list: every client record, newest first, written to the log and to a file
// that always holds the latest list only.
#pragma once

#include <string>

namespace grevik {

class TClients;

// " Clients.Count=n " and, per record from the last to the first, a line break and its
// record text's pairs as KEY=value;<tab> (decoded, at most 100 pairs).
std::string ConnectListPayload(const TClients& clients);

// Logs the payload and writes the file. Call with RegistryLock held; a file that cannot be
// opened raises the file log's EORVO.
void ExportConnectList(const TClients& clients);

// Replaces [general] ConnectListFile (default "ConnectList.txt"; empty: no file) with a file
// log holding the session header, the payload as one block and the session end.
void WriteConnectListFile(const std::string& payload);

}  // namespace grevik
