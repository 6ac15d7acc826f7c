#include "server/command_listener.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>
#include <stdexcept>

#include "log/log.h"
#include "support/comma_text.h"
#include "support/safe_format.h"

namespace grevik {

namespace {

using boost::asio::ip::tcp;

// A full descriptor table makes accept fail at once; wait a little before the next try.
constexpr auto kAcceptRetryDelay = std::chrono::milliseconds(100);

constexpr char kServerOutputTooLarge[] = "Max unsent reply size of the server exceeded.";

std::string BindErrorText(const boost::system::error_code& error) {
  if (error == boost::asio::error::address_in_use) {
    return "Could not bind socket. Address and port are already in use.";
  }
  return error.message();
}

void OpenAcceptor(tcp::acceptor& acceptor, const tcp::endpoint& endpoint) {
  try {
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen();
  } catch (const boost::system::system_error& e) {
    throw std::runtime_error(BindErrorText(e.code()));
  }
}

}  // namespace

struct CommandListener::Binding {
  explicit Binding(boost::asio::io_context& io)
      : strand(boost::asio::make_strand(io)), acceptor(strand), retry(strand) {}
  boost::asio::strand<boost::asio::io_context::executor_type> strand;
  tcp::acceptor acceptor;
  boost::asio::steady_timer retry;
};

CommandListener::CommandListener(boost::asio::io_context& io, ConnectionEvents& events)
    : io_(io),
      events_(events),
      budget_(std::make_shared<OutputBudget>(kDefaultMaxQueuedOutput, [this] {
        if (!trim_posted_.exchange(true)) boost::asio::post(io_, [this] { TrimOutput(); });
      })) {}

CommandListener::~CommandListener() = default;

void CommandListener::SetBindings(const std::string& tcp_host, int port) {
  port_ = port;
  hosts_ = SplitCommaText(tcp_host);
}

void CommandListener::Activate() {
  if (port_ < 0 || port_ > 65535) throw std::runtime_error(SafeFormat("Invalid port %d", port_));
  std::vector<tcp::endpoint> endpoints;
  boost::system::error_code error;
  for (const std::string& host : hosts_) {
    // An empty item binds all addresses, as an empty binding address always did.
    auto address = host.empty() ? boost::asio::ip::address(boost::asio::ip::address_v4::any())
                                : boost::asio::ip::make_address(host, error);
    if (error) throw std::runtime_error(host + ": " + error.message());
    endpoints.emplace_back(address, static_cast<unsigned short>(port_));
  }
  if (endpoints.empty()) endpoints.emplace_back(tcp::v4(), static_cast<unsigned short>(port_));

  std::vector<std::unique_ptr<Binding>> opened;
  for (const tcp::endpoint& endpoint : endpoints) {
    auto binding = std::make_unique<Binding>(io_);
    OpenAcceptor(binding->acceptor, endpoint);
    opened.push_back(std::move(binding));
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
  }
  for (auto& binding : opened) {
    bindings_.push_back(std::move(binding));
    Accept(*bindings_.back());
  }
}

void CommandListener::Accept(Binding& binding) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++pending_;
  }
  binding.acceptor.async_accept(
      boost::asio::make_strand(io_),
      [this, &binding](const boost::system::error_code& error, tcp::socket socket) {
        if (!OperationDone()) return;
        if (error) {
          LogError(SafeFormat("Accept failed: %s", error.message()));
          RetryAccept(binding);
          return;
        }
        StartSession(std::move(socket));
        Accept(binding);
      });
}

void CommandListener::RetryAccept(Binding& binding) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++pending_;
  }
  binding.retry.expires_after(kAcceptRetryDelay);
  binding.retry.async_wait([this, &binding](const boost::system::error_code&) {
    if (OperationDone()) Accept(binding);
  });
}

bool CommandListener::OperationDone() {
  std::lock_guard<std::mutex> lock(mutex_);
  --pending_;
  all_done_.notify_all();
  return !stopping_;
}

void CommandListener::StartSession(tcp::socket socket) {
  auto session = std::make_shared<Session>(
      std::move(socket), events_, [this](Session* ended) { SessionFinished(ended); }, budget_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    sessions_.emplace(session.get(), session);
  }
  session->Start();
}

void CommandListener::SessionFinished(Session* session) {
  std::lock_guard<std::mutex> lock(mutex_);
  sessions_.erase(session);
  all_done_.notify_all();
}

void CommandListener::TrimOutput() {
  trim_posted_ = false;
  std::vector<std::pair<size_t, std::shared_ptr<Session>>> holders;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [key, session] : sessions_) {
      if (auto alive = session.lock()) holders.emplace_back(alive->HeldBytes(), std::move(alive));
    }
  }
  std::sort(holders.begin(), holders.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  int64_t total = budget_->Total();
  for (auto& [held, session] : holders) {
    if (total <= budget_->Limit() || held == 0) break;
    LogError(SafeFormat("Output of all connections over %d bytes: ending %s:%d, which holds %d",
                        budget_->Limit(), session->PeerIP(), session->PeerPort(), held));
    session->Abort(kServerOutputTooLarge);
    total -= static_cast<int64_t>(held);
  }
}

void CommandListener::Deactivate() {
  std::vector<std::shared_ptr<Session>> open;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    pending_ += static_cast<int>(bindings_.size());
    for (auto& [key, session] : sessions_) {
      if (auto alive = session.lock()) open.push_back(std::move(alive));
    }
  }
  // The acceptors belong to their strands; close them there.
  for (auto& binding : bindings_) {
    boost::asio::post(binding->strand, [this, &binding = *binding] {
      boost::system::error_code ignored;
      binding.acceptor.close(ignored);
      binding.retry.cancel();
      OperationDone();
    });
  }
  for (auto& session : open) session->Close();
  open.clear();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    all_done_.wait(lock, [this] { return sessions_.empty() && pending_ == 0; });
  }
  bindings_.clear();
}

std::vector<tcp::endpoint> CommandListener::LocalEndpoints() const {
  std::vector<tcp::endpoint> endpoints;
  boost::system::error_code error;
  for (const auto& binding : bindings_) {
    tcp::endpoint endpoint = binding->acceptor.local_endpoint(error);
    if (!error) endpoints.push_back(endpoint);
  }
  return endpoints;
}

}  // namespace grevik
