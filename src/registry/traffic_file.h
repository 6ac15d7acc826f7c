// The traffic log of one client record: LOGS/<CompName><last four digits of ID>.log in the
// process's current folder, written through the server state's traffic file writer. The file
// stays open between writes, but at most kMaxOpenTrafficFiles of them at once (the least
// recently written is closed first, once its waiting lines are written), so that thousands of
// registered clients do not use up the process's descriptors.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/append_file.h"
#include "protocol/server_state.h"
#include "protocol/traffic_log.h"
#include "registry/client_item.h"

namespace grevik {

inline constexpr size_t kMaxOpenTrafficFiles = 256;

// The computer name as a file name part: "/", "\", characters below 32 and every "." of a
// ".." run become "_", so a name from the network never leads out of LOGS.
std::string SafeFileNamePart(std::string_view name);

// "LOGS/" + SafeFileNamePart(comp_name) + the last four digits of id, zero-padded, + ".log".
std::string TrafficFileName(std::string_view comp_name, int32_t id);

class TrafficFile;

// The traffic files of the records open now, most recently written first; guarded by
// RegistryLock.
class OpenTrafficFiles {
 public:
  explicit OpenTrafficFiles(ServerState& state) : state_(state) {}
  OpenTrafficFiles(const OpenTrafficFiles&) = delete;
  OpenTrafficFiles& operator=(const OpenTrafficFiles&) = delete;

  // Their names; takes RegistryLock itself.
  std::vector<std::string> Names() const;

 private:
  friend class TrafficFile;
  ServerState& state_;
  std::list<TrafficFile*> files_;
};

// Called under RegistryLock, like every traffic line.
class TrafficFile : public TrafficSink {
 public:
  // The record owns the sink, so the reference stays valid; open is the record table's.
  TrafficFile(const TClientItem& client, OpenTrafficFiles& open) : client_(client), open_(open) {}
  ~TrafficFile() override;
  TrafficFile(const TrafficFile&) = delete;
  TrafficFile& operator=(const TrafficFile&) = delete;

  // Hands the lines to the writer; opens (or, after a change of CompName, reopens) the file
  // first and creates LOGS when missing. A file that cannot be opened drops the lines.
  void WriteTraffic(std::string_view lines) override;
  // The file open now, kept open for the writer until the lines are written.
  std::function<void(std::string_view)> PinnedWriter() override;

  // The file's name while it is open.
  const std::string& open_name() const { return open_name_; }

 private:
  bool EnsureOpen();
  void CloseFile();

  const TClientItem& client_;
  OpenTrafficFiles& open_;
  std::string open_name_;
  // What open_name_ was built from.
  int32_t open_id_ = 0;
  std::string open_comp_name_;
  std::shared_ptr<AppendFile> file_;
  // This file's place among the open ones, most recently written first; valid while open.
  std::list<TrafficFile*>::iterator open_place_;
};

}  // namespace grevik
