// One accepted command connection as the command handlers see it: transport only. The network
// layer implements it; tests use a fake. Every method may be called from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "protocol/sealing.h"

namespace grevik {

class Connection {
 public:
  virtual ~Connection() = default;

  // Queues one line for the peer; the implementation appends CR LF. Never blocks on the peer.
  virtual void SendLine(std::string_view line) = 0;
  // Queues a reply sealed under key_text. The network layer may seal it later, outside
  // RegistryLock; it counts against the connection's limit at its sealed size from now on.
  virtual void SendSealed(std::string_view text, std::string_view key_text) {
    SendLine(SealReply(text, key_text));
  }
  // Queues a reply whose text build makes later, outside RegistryLock, sealed under key_text;
  // estimate: about how many bytes the text will have. The network layer may drop build unrun
  // once the peer has gone, unless always (build writes a traffic line too): then it runs in
  // any case, and the connection runs no further line until it has. Here it is built at once.
  virtual void SendSealedLater(std::function<std::string()> build, size_t estimate,
                               std::string_view key_text, bool always) {
    (void)estimate;
    (void)always;
    SendSealed(build(), key_text);
  }
  // Closes the connection; the network layer then reports its end once.
  virtual void Close() = 0;
  virtual bool Connected() const = 0;
  // Whether the next of the lines being run may run now; asked between two lines, on the thread
  // that runs them, and answered without a lock or a system call. The network layer also says
  // no once output must leave or a reply be built before more lines, or the lines have had
  // their time.
  virtual bool TakesMoreLines() const { return Connected(); }
  // Whether the peer has closed its side (probe that reads nothing away).
  virtual bool PeerHasClosed() = 0;
  virtual const std::string& PeerIP() const = 0;
  virtual int PeerPort() const = 0;
};

}  // namespace grevik
