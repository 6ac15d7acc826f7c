// The per-client traffic log: the line format, the line counter, which connection's lines go to
// which file, and the batch that makes the lines of one read cost one write. Every call is made
// with RegistryLock held.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "protocol/connection.h"
#include "support/date_time.h"

namespace grevik {

// Where the traffic lines of one client record go.
class TrafficSink {
 public:
  virtual ~TrafficSink() = default;
  // Finished lines, line ends included; written before the call returns.
  virtual void WriteTraffic(std::string_view lines) = 0;
};

class TrafficLog {
 public:
  // Traffic lines so far, those of connections without a sink included.
  int64_t Counter() const { return counter_; }
  void SetCounter(int64_t counter) { counter_ = counter; }

  // From now on the connection's lines go to sink, which must outlive the binding.
  void Bind(const Connection& connection, TrafficSink* sink);
  // Writes what the open batch kept for the connection, then drops the binding.
  void Unbind(const Connection& connection);

  // Whether the connection's lines go to a sink.
  bool Logs(const Connection& connection) const;

  // Counts one line; when the connection has a sink, writes
  // "<date> <time>> <counter> <prefix><text>" CR LF to it (kept while its batch is open).
  void Write(const Connection& connection, std::string_view prefix, std::string_view text);
  void Write(const Connection& connection, std::string_view text) { Write(connection, {}, text); }

 private:
  friend class TrafficBatch;
  void WriteBatch();
  // Appends "<date> <time>" of now.
  void AppendStamp(std::string& line);

  std::unordered_map<const Connection*, TrafficSink*> sinks_;
  int64_t counter_ = 0;
  // The connection of the open batch and the lines kept for it.
  const Connection* batch_connection_ = nullptr;
  std::string batch_lines_;
  StampTexts stamp_;
};

// The process's traffic log.
TrafficLog& Traffic();

// While one lives, the lines of its connection are kept and written in one go at its end.
// One at a time: RegistryLock is held from its construction to its end.
class TrafficBatch {
 public:
  TrafficBatch(TrafficLog& log, const Connection& connection);
  ~TrafficBatch();
  TrafficBatch(const TrafficBatch&) = delete;
  TrafficBatch& operator=(const TrafficBatch&) = delete;

 private:
  TrafficLog& log_;
};

}  // namespace grevik
