// The traffic log of one client record: LOGS/<CompName><last four digits of ID>.log in the
// process's current folder, kept open while the record lives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/append_file.h"
#include "protocol/connection.h"
#include "registry/client_item.h"

namespace grevik {

// The computer name as a file name part: "/", "\", characters below 32 and every "." of a
// ".." run become "_", so a name from the network never leads out of LOGS.
std::string SafeFileNamePart(std::string_view name);

// "LOGS/" + SafeFileNamePart(comp_name) + the last four digits of id, zero-padded, + ".log".
std::string TrafficFileName(std::string_view comp_name, int32_t id);

class TrafficFile : public TrafficSink {
 public:
  // The record owns the sink, so the reference stays valid.
  explicit TrafficFile(const TClientItem& client) : client_(client) {}

  // Appends the line; opens (or, after a change of CompName, reopens) the file first and
  // creates LOGS when missing. A file that cannot be opened drops the line.
  void WriteTrafficLine(std::string_view line) override;

 private:
  const TClientItem& client_;
  std::string open_name_;
  AppendFile file_;
};

}  // namespace grevik
