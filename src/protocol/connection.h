// One accepted command connection as the command handlers see it. The network layer
// implements it; tests use a fake. Every method may be called from any thread.
#pragma once

#include <string>
#include <string_view>

namespace grevik {

// Where a connection's traffic lines go once a client record exists for it.
class TrafficSink {
 public:
  virtual ~TrafficSink() = default;
  // One finished traffic line, line end included.
  virtual void WriteTrafficLine(std::string_view line) = 0;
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
};

}  // namespace grevik
