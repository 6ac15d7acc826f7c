// A connection for benchmarks that counts the lines sent to it and keeps none.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/connection.h"

namespace grevik {

class NullConnection : public Connection {
 public:
  explicit NullConnection(std::string peer_ip = "127.0.0.1") : peer_ip_(std::move(peer_ip)) {}

  void SendLine(std::string_view) override { ++lines; }
  void Close() override { connected_ = false; }
  bool Connected() const override { return connected_; }
  bool PeerHasClosed() override { return false; }
  const std::string& PeerIP() const override { return peer_ip_; }
  int PeerPort() const override { return 50000; }

  int64_t lines = 0;

 private:
  bool connected_ = true;
  std::string peer_ip_;
};

}  // namespace grevik
