// The fixture of the Session tests: a session on a loopback socket, served by two threads, its
// events recorded, and the peer's end to send and read.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "server/long_reply.h"
#include "server/session.h"
#include "server_process.h"

namespace grevik {

using Events = std::vector<std::string>;

// Records the events as texts; a test may add a line handler.
class FakeEvents : public ConnectionEvents {
 public:
  std::function<void(Connection&, std::string_view)> on_line;
  bool record_turns = false;  // each hand-over of lines as "turn"

  void IdTCPServerConnect(Connection&) override { Record("connect"); }
  size_t RunLines(Connection& connection, std::span<const std::string_view> lines) override {
    if (record_turns) Record("turn");
    size_t ran = 0;
    for (std::string_view line : lines) {
      if (ran++ > 0 && !connection.TakesMoreLines()) return ran - 1;
      if (on_line) on_line(connection, line);
      Record("line:" + std::string(line));
    }
    return ran;
  }
  void IdTCPServerException(Connection&, const std::string& message) override {
    Record("exception:" + message);
  }
  void IdTCPServerDisconnect(Connection&) override { Record("disconnect"); }

  // The events once the given one has happened (or at the deadline).
  Events WaitFor(const std::string& event) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, testing::kDeadline, [&] {
      return std::find(events_.begin(), events_.end(), event) != events_.end();
    });
    return events_;
  }

 private:
  void Record(std::string event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  Events events_;
};

class SessionTest : public ::testing::Test {
 protected:
  SessionTest()
      : work_(boost::asio::make_work_guard(io_)),
        acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}),
        peer_(peer_io_) {
    for (auto& thread : pool_) thread = std::thread([this] { io_.run(); });
  }

  ~SessionTest() override {
    boost::system::error_code ignored;
    peer_.close(ignored);
    if (session_) {
      session_->Close();
      events_.WaitFor("disconnect");
      session_.reset();
    }
    DrainLongReplyWork();
    work_.reset();
    for (auto& thread : pool_) thread.join();
  }

  void Open() {
    peer_.connect(acceptor_.local_endpoint());
    boost::asio::ip::tcp::socket socket(boost::asio::make_strand(io_));
    acceptor_.accept(socket);
    session_ = std::make_shared<Session>(std::move(socket), events_, counters_, nullptr, budget_);
    session_->Start();
  }

  void Send(const std::string& bytes) { boost::asio::write(peer_, boost::asio::buffer(bytes)); }

  // The next size bytes the server sends (fewer if it closes first).
  std::string ReadExactly(size_t size) {
    std::string data;
    boost::system::error_code error;
    boost::asio::read(peer_, boost::asio::dynamic_buffer(data), boost::asio::transfer_exactly(size),
                      error);
    return data;
  }

  // Everything the server sends until it closes the connection.
  std::string ReadToEnd() {
    std::string data;
    boost::system::error_code error;
    boost::asio::read(peer_, boost::asio::dynamic_buffer(data), error);
    return data;
  }

  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::thread pool_[2];
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::io_context peer_io_;
  boost::asio::ip::tcp::socket peer_;
  FakeEvents events_;
  ServerCounters counters_;
  std::shared_ptr<OutputBudget> budget_ = std::make_shared<OutputBudget>(int64_t{1} << 40, nullptr);
  std::shared_ptr<Session> session_;
};

// Waits until the condition holds or the deadline passes.
template <typename Condition>
bool Eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + testing::kDeadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A text of every byte value, so that a slip of the slices shows.
inline std::string VariedText(size_t size) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('A' + i * 7 % 61);
  return text;
}

}  // namespace grevik
