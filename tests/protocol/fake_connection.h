// Test doubles of a command connection and of a traffic file: they record what they get.
#pragma once

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/connection.h"

namespace grevik {

class FakeConnection : public Connection {
 public:
  void SendLine(std::string_view line) override {
    std::lock_guard lock(mutex_);
    if (!send_error.empty()) throw std::runtime_error(send_error);
    sent_.emplace_back(line);
  }
  void Close() override {
    ++close_count;
    connected = false;
  }
  bool Connected() const override { return connected; }
  bool PeerHasClosed() override { return peer_closed; }
  const std::string& PeerIP() const override { return peer_ip; }
  int PeerPort() const override { return peer_port; }

  // The lines sent so far, without line ends.
  std::vector<std::string> Sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }

  std::atomic<bool> connected{true};
  std::atomic<bool> peer_closed{false};
  std::atomic<int> close_count{0};
  std::string peer_ip = "127.0.0.1";
  int peer_port = 50000;
  // When set, SendLine throws std::runtime_error with this message.
  std::string send_error;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> sent_;
};

class FakeTrafficSink : public TrafficSink {
 public:
  void WriteTrafficLine(std::string_view line) override {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace grevik
