#include "server/command_listener.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <stdexcept>

#include "log/log.h"
#include "server/bind_probe.h"
#include "server/long_reply.h"
#include "support/comma_text.h"
#include "support/safe_format.h"

namespace grevik {

namespace {

using boost::asio::ip::tcp;

constexpr char kServerOutputTooLarge[] = "Max unsent reply size of the server exceeded.";

// The reason and the binding that could not be opened, for the administrator to find it.
std::string BindErrorText(const boost::system::error_code& error,
                          const std::vector<tcp::endpoint>& endpoints) {
  std::string where;
  for (const tcp::endpoint& endpoint : endpoints) {
    // The error code does not say which endpoint failed, so each is bound again on trial and the
    // first that still fails is named.
    if (!BindFault(endpoint).empty()) {
      where = EndpointText(endpoint);
      break;
    }
  }
  // Free again by now: name them all.
  for (size_t i = 0; where.empty() && i < endpoints.size(); ++i) {
    where += (i ? ", " : "") + EndpointText(endpoints[i]);
  }
  const std::string reason = error == boost::asio::error::address_in_use
                                 ? "Could not bind socket. Address and port are already in use."
                                 : error.message();
  return reason + " (" + where + ")";
}

}  // namespace

CommandListener::CommandListener(boost::asio::io_context& io, ConnectionEvents& events,
                                 ServerCounters& counters)
    : io_(io),
      events_(events),
      counters_(counters),
      // The acceptors too, so that no accept still under way outlives the sockets' io_context.
      accept_(
          sessions_thread_.io(), [this](tcp::socket socket) { StartSession(std::move(socket)); },
          [](const boost::system::error_code& error) {
            LogError(SafeFormat("Accept failed: %s", error.message()));
          }),
      budget_(std::make_shared<OutputBudget>(kDefaultMaxQueuedOutput, [this] {
        if (!trim_posted_.exchange(true)) boost::asio::post(io_, [this] { TrimOutput(); });
      })) {}

CommandListener::~CommandListener() = default;

void CommandListener::SetBindings(const std::string& tcp_host, int port) {
  port_ = port;
  hosts_ = SplitCommaText(tcp_host);
}

void CommandListener::Activate() {
  // Checked before the narrowing casts below, where 70000 would silently become port 4464. Port 0
  // passes and lets the system choose.
  if (port_ < 0 || port_ > 65535) throw std::runtime_error(SafeFormat("Invalid port %d", port_));
  std::vector<tcp::endpoint> endpoints;
  boost::system::error_code error;
  for (const std::string& host : hosts_) {
    // An empty item binds all addresses, as an empty binding address always did.
    auto address = host.empty() ? boost::asio::ip::address(boost::asio::ip::address_v4::any())
                                : boost::asio::ip::make_address(host, error);
    // Only address literals parse, so a host name such as localhost ends here. An empty host
    // leaves error untouched, which is still clear because an earlier failure has already thrown.
    if (error) throw std::runtime_error(host + ": " + error.message());
    endpoints.emplace_back(address, static_cast<unsigned short>(port_));
  }
  if (endpoints.empty()) endpoints.emplace_back(tcp::v4(), static_cast<unsigned short>(port_));

  // Comes before the acceptors open, as a connection may arrive on the sessions' thread at once.
  sessions_.Reopen();
  try {
    accept_.Open(endpoints);
  } catch (const boost::system::system_error& e) {
    throw std::runtime_error(BindErrorText(e.code(), endpoints));
  }
}

void CommandListener::StartSession(tcp::socket socket) {
  auto session = std::make_shared<Session>(
      std::move(socket), events_, counters_, [this](Session* ended) { sessions_.Remove(ended); },
      budget_);
  if (sessions_.Add(session)) session->Start();
}

void CommandListener::TrimOutput() {
  // Cleared before the totals are read, so that an overrun during this pass can post another.
  trim_posted_ = false;
  // Sizes are read once: sorting by live values could change the order midway. The shared pointers
  // keep the sessions alive meanwhile.
  std::vector<std::pair<size_t, std::shared_ptr<Session>>> holders;
  for (auto& session : sessions_.Live()) holders.emplace_back(session->HeldBytes(), session);
  std::sort(holders.begin(), holders.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  int64_t total = budget_->Total();
  for (auto& [held, session] : holders) {
    if (total <= budget_->Limit() || held == 0) break;
    LogError(SafeFormat("Output of all connections over %d bytes: ending %s:%d, which holds %d",
                        budget_->Limit(), session->PeerIP(), session->PeerPort(), held));
    session->Abort(kServerOutputTooLarge);
    // Counted down here without asking the budget again. With a limit of 100 and holders of 70, 50
    // and 10, ending the first leaves 60 and the loop stops.
    total -= static_cast<int64_t>(held);
  }
}

void CommandListener::Deactivate() {
  accept_.Close();
  sessions_.CloseAll(std::nullopt);
  // No build or seal may still hand its result to the sessions' io_context once it goes.
  DrainLongReplyWork();
}

std::vector<tcp::endpoint> CommandListener::LocalEndpoints() const {
  return accept_.LocalEndpoints();
}

}  // namespace grevik
