// The per-client traffic log: the line format, the line counter, which connection's lines go to
// which file, and the batch that makes the lines of one read cost one write. Every call is made
// with the RegistryLock it is given held.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "protocol/connection.h"
#include "protocol/registry_lock.h"
#include "support/date_time.h"

namespace grevik {

// Where the traffic lines of one client record go.
class TrafficSink {
 public:
  virtual ~TrafficSink() = default;
  // Finished lines, line ends included; written before the call returns.
  virtual void WriteTraffic(std::string_view lines) = 0;
  // Writes lines, from any thread, where WriteTraffic would write them now: for lines that
  // are finished later. By default WriteTraffic itself (the sink must then outlive it and
  // take any thread).
  virtual std::function<void(std::string_view)> PinnedWriter() {
    return [this](std::string_view lines) { WriteTraffic(lines); };
  }
};

// A traffic line whose text comes later, from another thread (a long reply built there). Its
// counter and stamp are those of the moment it was reserved, and the connection's later lines
// wait behind it until it is filled, so that the file reads as if it had been written then.
class TrafficSlot {
 public:
  // Writes the line with text, then the lines that waited behind it. Once, from any thread.
  void Fill(std::string_view text);

 private:
  friend class TrafficLog;
  // Keeps lines behind the line; false once it is filled.
  bool Keep(std::string_view lines);

  std::string head_;  // the line up to its text
  std::function<void(std::string_view)> write_;
  std::mutex mutex_;  // guards what follows
  std::string behind_;
  bool filled_ = false;
};

class TrafficLog {
 public:
  explicit TrafficLog(const RegistryMutex& lock) : lock_(lock) {}
  TrafficLog(const TrafficLog&) = delete;
  TrafficLog& operator=(const TrafficLog&) = delete;

  // Traffic lines so far, those of connections without a sink included.
  int64_t Counter() const { return counter_; }
  void SetCounter(int64_t counter) { counter_ = counter; }

  // From now on the connection's lines go to sink, which must outlive the binding.
  void Bind(const Connection& connection, TrafficSink* sink);
  // Writes what the open batch kept for the connection, then drops the binding.
  void Unbind(const Connection& connection);

  // Whether the connection's lines go to a sink.
  bool Logs(const Connection& connection) const;
  // Whether a reserved line of the connection is still to be filled.
  bool Waits(const Connection& connection);

  // Counts one line whose text comes later and gives the slot to fill; nullptr, and nothing
  // counted, when the connection has no sink or already Waits. The batch's lines so far are
  // written first.
  std::shared_ptr<TrafficSlot> Reserve(const Connection& connection, std::string_view prefix);

  // Counts one line; when the connection has a sink, writes
  // "<date> <time>> <counter> <prefix><text>" CR LF to it (kept while its batch is open).
  void Write(const Connection& connection, std::string_view prefix, std::string_view text);
  void Write(const Connection& connection, std::string_view text) { Write(connection, {}, text); }

 private:
  friend class TrafficBatch;
  void WriteBatch();
  // Appends "<date> <time>> <counter> <prefix>" of now.
  void AppendHead(std::string& line, std::string_view prefix);
  // Hands finished lines to the connection's sink, or behind its reserved line.
  void Emit(const Connection& connection, TrafficSink& sink, std::string_view lines);

  const RegistryMutex& lock_;
  std::unordered_map<const Connection*, TrafficSink*> sinks_;
  // Reserved lines, until a later line finds them filled.
  std::unordered_map<const Connection*, std::shared_ptr<TrafficSlot>> slots_;
  int64_t counter_ = 0;
  // The connection of the open batch and the lines kept for it.
  const Connection* batch_connection_ = nullptr;
  std::string batch_lines_;
  StampTexts stamp_;
};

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
