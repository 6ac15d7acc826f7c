// One accepted command connection as the command handlers see it. The network layer
// implements it; tests use a fake. Every method may be called from any thread.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

namespace grevik {

// Where a connection's traffic lines go once a client record exists for it.
class TrafficSink {
 public:
  virtual ~TrafficSink() = default;
  // One finished traffic line, line end included. While the connection's traffic_hold is set
  // the sink may keep the line until Flush.
  virtual void WriteTrafficLine(std::string_view line) = 0;
  // Writes the lines kept.
  virtual void Flush() {}
};

class Connection {
 public:
  virtual ~Connection() = default;

  // Queues one line for the peer; the implementation appends CR LF. Never blocks on the peer.
  virtual void SendLine(std::string_view line) = 0;
  // Closes the connection; the network layer then reports its end once.
  virtual void Close() = 0;
  virtual bool Connected() const = 0;
  // Whether the peer has closed its side (probe that reads nothing away).
  virtual bool PeerHasClosed() = 0;
  virtual const std::string& PeerIP() const = 0;
  virtual int PeerPort() const = 0;

  // Set by the client registry while a record exists; guarded by RegistryLock.
  TrafficSink* traffic_sink = nullptr;
  // Above 0 while a line is being handled, so that its traffic lines cost one write.
  std::atomic<int> traffic_hold{0};
};

}  // namespace grevik
