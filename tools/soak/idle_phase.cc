// The idle phase: thousands of registered connections that say nothing, driven from one thread
// with non-blocking sockets, while the server's resident memory is sampled.
#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include "client/grevik_client.h"
#include "lock_model.h"
#include "protocol/reply.h"
#include "protocol/sealing.h"
#include "soak.h"
#include "support/date_time.h"
#include "support/param_text.h"

namespace grevik::soak {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The first 100 operations start together, and from then on one that finishes starts the next, so
// the load stays level until the links run out.
constexpr std::size_t kWindow = 100;  // requests in flight at once
constexpr auto kStallLimit = 60s;     // no request finished for this long: the server is stuck
constexpr auto kHoldTime = 12s;       // longer than one maintenance cycle
constexpr int64_t kGoalBytes = 200ll << 20;  // for 10,000 idle connections
constexpr int kGoalConnections = 10000;

// A link owns the text of its current request because the asynchronous calls keep references into
// these strings after Ask has returned. One link can therefore carry one request at a time.
struct Link {
  explicit Link(asio::io_context& io) : socket(io) {}
  tcp::socket socket;
  std::string request;
  std::string line;
  std::string input;
};

class IdleFleet {
 public:
  IdleFleet(const Options& options, Failures& failures) : options_(options), failures_(failures) {}

  // Connects and registers every link; returns how many registered.
  int Register() {
    tcp::resolver resolver(io_);
    const tcp::resolver::results_type endpoints =
        resolver.resolve(options_.host, std::to_string(options_.port));
    // Links live behind pointers so that the references captured by handlers don't depend on where
    // the vector keeps its elements.
    for (int i = 0; i < options_.idle; ++i) links_.push_back(std::make_unique<Link>(io_));
    // The endpoints are copied into the operation, so resolving happens once and every connection
    // attempt uses the same result.
    return RunWindowed("registering", [this, endpoints](std::size_t index, Link& link, Done done) {
      asio::async_connect(
          link.socket, endpoints,
          [this, index, &link, done](const error_code& error, const tcp::endpoint&) {
            if (error) return done(Problem("connecting failed: " + error.message()));
            link.socket.set_option(tcp::no_delay(true));
            Ask(link, "HELO",
                "&VERSION=2.3&COMPUTE=IDLE-" + std::to_string(index) +
                    "&USER=idle&PROJECT=3&MODULE=5",
                [this, done](std::optional<std::string> reply) {
                  if (!reply) return done(false);
                  const int32_t id = GetInt(*reply, "INT", 0);
                  // A reply without INT reads as 0 and is refused here together with negative ids.
                  if (id <= 0) return done(Problem("HELO answered " + std::to_string(id)));
                  // insert reports false when the id is already in the set, which means two links
                  // of this fleet were given the same one.
                  if (!ids_.insert(id).second) {
                    return done(
                        Problem("HELO handed out client id " + std::to_string(id) + " again"));
                  }
                  done(true);
                });
          });
    });
  }

  // Every link asks PING once: the server must still serve them all.
  int PingAll() {
    return RunWindowed("pinging", [this](std::size_t, Link& link, Done done) {
      Ask(link, "PING", "", [this, done](std::optional<std::string> reply) {
        if (!reply) return done(false);
        // Problem runs only when the text is not PONG; it returns false, so the whole expression
        // is then false and the link counts as failed.
        done(GetStr(*reply, "STR") == "PONG" || Problem("PING was not answered PONG"));
      });
    });
  }

  // Whether a run stopped because the server stopped answering; the links are closed then.
  bool stalled() const { return stalled_; }

  void CloseAll() {
    for (auto& link : links_) {
      error_code ignored;
      link->socket.close(ignored);
    }
  }

 private:
  using Done = std::function<void(bool ok)>;
  using Operation = std::function<void(std::size_t index, Link& link, Done done)>;

  // Returns false so that a caller can report and fail in one expression. Once stalled_ is set it
  // stays quiet, or the links closed by the watchdog would each add a failure of their own.
  bool Problem(const std::string& what) {
    if (!stalled_) failures_.Add("idle connection: " + what);
    return false;
  }

  // Sends one enciphered request and reads its reply line; nullopt (reported) on any error.
  void Ask(Link& link, const char* command, const std::string& params,
           std::function<void(std::optional<std::string>)> then) {
    link.request = SetDateTime(SetInt(params, "RID", ++rid_), "TIME", Now());
    link.line = SealReply(std::string(command) + " " + link.request, kDefaultCommandKey) + "\n";
    asio::async_write(link.socket, asio::buffer(link.line),
                      [this, &link, command, then](const error_code& error, size_t) {
                        if (error) return then(Failed(command, "writing", error));
                        link.input.clear();
                        asio::async_read_until(
                            link.socket, asio::dynamic_buffer(link.input), '\n',
                            [this, &link, command, then](const error_code& error, size_t length) {
                              if (error) return then(Failed(command, "reading the reply", error));
                              std::string line = link.input.substr(0, length - 1);
                              if (!line.empty() && line.back() == '\r') line.pop_back();
                              then(OpenCommandLine(line, ReplyKeyText(link.request)));
                            });
                      });
  }

  std::optional<std::string> Failed(const char* command, const char* doing,
                                    const error_code& error) {
    Problem(std::string(command) + ": " + doing + " failed: " + error.message());
    return std::nullopt;
  }

  // Runs the operation on every link, kWindow at a time; stops early (closing every link) when
  // nothing finished for kStallLimit. Returns how many succeeded.
  int RunWindowed(const char* what, const Operation& operation) {
    std::size_t next = 0, finished = 0;
    int succeeded = 0;
    const auto start = Clock::now();
    auto last_progress = start;
    asio::steady_timer watchdog(io_);
    // A std::function, because the completion callback inside has to call launch again by name.
    std::function<void()> launch = [&] {
      const std::size_t index = next++;
      operation(index, *links_[index], [&](bool ok) {
        succeeded += ok;
        last_progress = Clock::now();
        if (++finished % 1000 == 0) {
          std::printf("  %s: %zu done after %.1f s\n", what, finished,
                      std::chrono::duration<double>(last_progress - start).count());
        }
        // After a stall nothing new may start on the closed links; without this test every aborted
        // operation would launch another.
        if (next < links_.size() && !stalled_) launch();
        // Ends the pending one-second wait, so that run() returns at once after the last link.
        if (finished == links_.size()) watchdog.cancel();
      });
    };
    while (next < links_.size() && next < kWindow) launch();
    std::function<void(const error_code&)> watch = [&](const error_code& error) {
      // The cancel above arrives as an error. The count is tested as well because a wait that has
      // already expired can no longer be cancelled and arrives without one.
      if (error || finished == links_.size()) return;
      if (Clock::now() - last_progress > kStallLimit) {
        // Reported before stalled_ is set, since Problem is silent afterwards. The flag in turn
        // has to be set before CloseAll, whose aborted operations read it in their callbacks.
        Problem(std::string(what) + " stalled: " + std::to_string(finished) + " of " +
                std::to_string(links_.size()) + " answered, none for 60 s");
        stalled_ = true;
        CloseAll();  // the operations in flight end now, while this frame still exists
        return;
      }
      // Looks again every second, so a stall is noticed roughly 60 to 61 seconds after the last
      // finished operation.
      watchdog.expires_after(1s);
      watchdog.async_wait(watch);
    };
    // Called directly with an empty error to arm the first wait; with no links it returns at once
    // and run() has nothing to do.
    watch({});
    // A context that has run out of work stays stopped, and without restart the run() of a second
    // call, such as PingAll after Register, would return immediately.
    io_.restart();
    io_.run();
    return succeeded;
  }

  const Options& options_;
  Failures& failures_;
  // Declared before the links, so it is destroyed after them: a socket must not outlive its
  // io_context.
  asio::io_context io_;
  std::vector<std::unique_ptr<Link>> links_;
  std::unordered_set<int32_t> ids_;
  int64_t rid_ = 0;
  bool stalled_ = false;
};

// The number of clients in the server's connection list; nullopt, and why, when the list did
// not come.
std::optional<std::size_t> ListedClients(const Options& options, std::string* why) {
  try {
    GrevikClient client;
    client.Connect(options.host, options.port);
    std::optional<std::string> reply = client.Request("CONNECT_LIST", "", true, 30s);
    // STR is itself a parameter text, and the list sits in it under CONNECTIONS. A reply without
    // that key counts as 0 clients, not as a failure.
    if (reply) return ListItemsOf(GetStr(*reply, "STR"), "CONNECTIONS").size();
    *why = "no reply within 30 s";
  } catch (const ClientError& error) {
    *why = error.what();
  }
  return std::nullopt;
}

// Polls the connection list until it is empty; false at the deadline.
bool WaitForEmptyList(const Options& options, std::chrono::seconds deadline) {
  // The pause is the loop's step, so the first poll happens at once. The deadline is tested after
  // a poll, so there is at least one, and the last may end past the deadline.
  for (const auto until = Clock::now() + deadline;; std::this_thread::sleep_for(1s)) {
    std::string ignored;
    // A failed request gives nullopt, which does not equal 0, so an unanswered poll is not
    // mistaken for an empty list.
    if (ListedClients(options, &ignored) == std::size_t{0}) return true;
    if (Clock::now() > until) return false;
  }
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// held is the latest sample of the hold time and peak the largest; a sample that could not be read
// is nullopt.
struct MemorySamples {
  std::optional<int64_t> before, held, peak, after;
};

// The goal scaled to the connections held: the growth per connection within the budget, and
// the whole within 200 MiB per 10,000 connections (never less than 200 MiB).
void JudgeIdleMemory(const MemorySamples& memory, int registered, Failures& failures) {
  // peak needs no test of its own, because the sample that sets held also sets or confirms peak. A
  // missing after is printed as a dash.
  if (!memory.before || !memory.held) {
    std::printf("memory: not measured (no --pid, or its status could not be read)\n");
    return;
  }
  // The growth is divided by at least 1, so a run in which nothing registered does not divide by
  // zero.
  const double per_connection =
      static_cast<double>(*memory.held - *memory.before) / std::max(1, registered);
  const double budget = static_cast<double>(kGoalBytes) / kGoalConnections;
  // 5,000 connections keep the full 200 MiB and 20,000 get 400 MiB. This limit applies to the
  // whole resident size, while the budget applies to the growth alone.
  const auto total_goal = static_cast<int64_t>(
      static_cast<double>(kGoalBytes) * std::max(1.0, registered / double{kGoalConnections}));
  const bool ok = per_connection <= budget && *memory.held <= total_goal;
  std::printf(
      "memory: server RSS %s before, %s with %d idle connections (peak %s), %s after "
      "closing; %.1f KiB per connection; goal <= %.1f KiB per connection and %s in "
      "all: %s\n",
      MiBText(*memory.before).c_str(), MiBText(*memory.held).c_str(), registered,
      MiBText(*memory.peak).c_str(), memory.after ? MiBText(*memory.after).c_str() : "-",
      per_connection / 1024, budget / 1024, MiBText(total_goal).c_str(), ok ? "met" : "MISSED");
  if (!ok) failures.Add("idle connections cost the server more memory than the goal");
}

}  // namespace

void RunIdlePhase(const Options& options, Failures& failures) {
  std::printf("idle phase: %d registered connections held open\n", options.idle);
  MemorySamples memory;
  // Taken before the first connection opens, as the growth is measured from here.
  memory.before = ResidentBytes(options.pid);
  IdleFleet fleet(options, failures);
  auto start = Clock::now();
  const int registered = fleet.Register();
  std::printf("registered %d of %d in %.1f s\n", registered, options.idle, SecondsSince(start));
  if (registered < options.idle) failures.Add("the idle phase registered only some connections");

  for (auto until = Clock::now() + kHoldTime; Clock::now() < until;) {
    std::this_thread::sleep_for(1s);
    memory.held = ResidentBytes(options.pid);
    if (memory.held && (!memory.peak || *memory.held > *memory.peak)) memory.peak = memory.held;
  }
  // The whole list must still come back in one reply.
  start = Clock::now();
  std::string why;
  const std::optional<std::size_t> listed = ListedClients(options, &why);
  const std::string outcome = listed ? std::to_string(*listed) + " listed" : "NOT ANSWERED: " + why;
  std::printf("CONNECT_LIST with %d clients registered: %s (%.1f s)\n", registered, outcome.c_str(),
              SecondsSince(start));
  // Comparing an optional with a number also yields "different" for nullopt, so no answer and a
  // wrong count are both reported here.
  if (listed != static_cast<std::size_t>(registered)) {
    failures.Add("CONNECT_LIST with " + std::to_string(registered) + " idle clients: " + outcome);
  }
  start = Clock::now();
  // After a stall the links are already closed, so pinging them would only produce errors; 0 is
  // taken as the answer.
  const int answered = fleet.stalled() ? 0 : fleet.PingAll();
  if (answered < registered) failures.Add("idle connections were not served after waiting");
  std::printf("%d of %d answered PING after %.0f s idle (%.1f s)\n", answered, registered,
              std::chrono::duration<double>(kHoldTime).count(), SecondsSince(start));
  start = Clock::now();
  fleet.CloseAll();
  // Every disconnect is work for the server; allow 20 ms each beyond two minutes.
  const auto deadline = 120s + std::chrono::seconds(options.idle / 50);
  const bool forgotten = WaitForEmptyList(options, deadline);
  std::printf("closed all: the server's connection list was %s after %.1f s\n",
              forgotten ? "empty" : "STILL NOT EMPTY", SecondsSince(start));
  if (!forgotten) {
    failures.Add("the server still listed clients " + std::to_string(deadline.count()) +
                 " s after every idle connection closed");
  }
  // Sampled after the wait, so that the server has had its time to forget the clients. The value
  // is printed but does not enter the verdict.
  memory.after = ResidentBytes(options.pid);
  JudgeIdleMemory(memory, registered, failures);
}

}  // namespace grevik::soak
