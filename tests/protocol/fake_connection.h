// Test doubles of a command connection and of a traffic file: they record what they get.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/command_batch.h"
#include "protocol/connection.h"
#include "protocol/request.h"
#include "protocol/sealing.h"
#include "protocol/server_state.h"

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

// A connection that keeps what SendSealedLater hands it, to be built when the test says.
class LaterConnection : public FakeConnection {
 public:
  struct Later {
    std::function<std::string()> build;
    size_t estimate;
    std::string key;
    bool always;
  };
  void SendSealedLater(std::function<std::string()> build, size_t estimate,
                       std::string_view key_text, bool always) override {
    later.push_back({std::move(build), estimate, std::string(key_text), always});
  }
  std::vector<Later> later;
};

// Bound to the connection's traffic for its lifetime; keeps each line it is given.
class FakeTrafficSink : public TrafficSink {
 public:
  FakeTrafficSink(ServerState& state, const Connection& connection)
      : state_(state), connection_(connection) {
    std::lock_guard hold(state_.registry_lock);
    state_.traffic.Bind(connection_, this);
  }
  ~FakeTrafficSink() override {
    std::lock_guard hold(state_.registry_lock);
    state_.traffic.Unbind(connection_);
  }
  void WriteTraffic(std::string_view lines) override {
    std::lock_guard lock(mutex_);
    ++writes_;
    for (size_t end; (end = lines.find("\r\n")) != std::string_view::npos;) {
      lines_.emplace_back(lines.substr(0, end + 2));
      lines.remove_prefix(end + 2);
    }
  }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // How many writes brought the lines.
  int Writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }

 private:
  ServerState& state_;
  const Connection& connection_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  int writes_ = 0;
};

// Calls call with a request of word and text on connection, in a batch of its own, as the
// server runs a line.
template <typename Call>
void RunRequest(ServerState& state, Connection& connection, std::string_view word,
                std::string_view text, Call&& call) {
  CommandBatch batch(state, connection);
  call(Request(batch, word, text));
}

// Runs a command handler on request through connection, in a batch of its own, and answers
// the replies it sent, opened with the request's reply key.
template <typename Commands>
std::vector<std::string> CallHandler(ServerState& state, Commands& commands,
                                     void (Commands::*handler)(const Request&),
                                     FakeConnection& connection, const std::string& request) {
  const size_t before = connection.Sent().size();
  RunRequest(state, connection, "", request,
             [&](const Request& parsed) { (commands.*handler)(parsed); });
  const std::vector<std::string> sent = connection.Sent();
  std::vector<std::string> replies;
  for (size_t i = before; i < sent.size(); ++i) {
    replies.push_back(OpenCommandLine(sent[i], ReplyKeyText(request)));
  }
  return replies;
}

}  // namespace grevik
