// Attacks w1 to w4 on the HTTP endpoint: request bodies that never end, idle connections by the
// thousand, and readers of the long API lists, fast or not at all. Beside each the console's
// /api/status is asked every 100 ms; its worst time is in the notes (goal: under 1 s).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "client/grevik_client.h"
#include "hostile.h"

namespace grevik::hostile {
namespace {

constexpr auto kStatusWait = std::chrono::seconds(5);

// One HTTP/1.1 GET with Connection: close, read to its end; the status code, 0 when none came
// within kStatusWait. The body's bytes go to *body_size.
int HttpGetStatus(int port, const std::string& target, size_t* body_size = nullptr) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  timeval wait{static_cast<time_t>(kStatusWait.count()), 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  std::string reply;
  const std::string request =
      "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    char chunk[65536];
    for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) {
      // Keep the head only; count the rest.
      if (reply.size() < 4096) reply.append(chunk, static_cast<size_t>(n));
      if (body_size) *body_size += static_cast<size_t>(n);
    }
  }
  ::close(fd);
  if (reply.rfind("HTTP/1.1 ", 0) != 0 || reply.size() < 12) return 0;
  return std::stoi(reply.substr(9, 3));
}

// The console: /api/status every 100 ms while an attack runs.
class StatusProbe {
 public:
  explicit StatusProbe(int http_port)
      : thread_([this, http_port] {
          while (!stop_) {
            const auto start = Clock::now();
            const bool ok = HttpGetStatus(http_port, "/api/status/") == 200;
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            {
              std::lock_guard hold(mutex_);
              times_.ms.push_back(ms);
              failures_ += !ok;
            }
            SleepUntil(start + std::chrono::milliseconds(100));
          }
        }) {}
  ~StatusProbe() { Stop(); }

  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  // "status p50 / p99 ms, worst W ms" and a verdict against the 1 s goal.
  std::string Notes() {
    std::lock_guard hold(mutex_);
    const double worst =
        times_.ms.empty() ? 0 : *std::max_element(times_.ms.begin(), times_.ms.end());
    const bool pass = !times_.ms.empty() && failures_ == 0 && worst < 1000;
    return std::string(pass ? "PASS: " : "FAIL: ") + "/api/status " + times_.Text() +
           " ms, worst " + std::to_string(static_cast<int>(worst)) + " ms, " +
           std::to_string(failures_) + " failed";
  }

 private:
  std::mutex mutex_;
  Latencies times_;
  int failures_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A scenario whose attack runs beside the console's status probe; extra adds to the notes.
Scenario WithStatusProbe(std::string name, std::string title,
                         std::function<std::string(ServerProcess&)> attack) {
  auto notes = std::make_shared<std::string>();
  Scenario s;
  s.name = std::move(name);
  s.title = std::move(title);
  s.attack = [notes, attack = std::move(attack)](ServerProcess& server) {
    StatusProbe status(server.http_port());
    const std::string extra = attack(server);
    status.Stop();
    *notes = status.Notes() + (extra.empty() ? "" : "; " + extra);
  };
  s.check = [notes](ServerProcess&) { return *notes; };
  return s;
}

// w1: 1,000 POSTs that each send one byte less than their Content-Length of 1 MB, held.
Scenario ShortBodies(const Options& options) {
  return WithStatusProbe(
      "w1", "w1: 1,000 POSTs 1 byte short of 1 MB, held",
      [seconds = options.seconds](ServerProcess& server) {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        const std::string body(1048575, 'p');
        std::vector<RawConnection> connections(1000);
        int sent = 0;
        for (RawConnection& connection : connections) {
          if (!connection.Open(server.http_port())) continue;
          sent +=
              connection.Write("POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 1048576\r\n\r\n") &&
              connection.Write(body);
        }
        SleepUntil(end);
        return std::to_string(sent) + " bodies written whole";
      });
}

// w2: 5,000 HTTP connections that send nothing, with the server's descriptor limit lowered to
// 1,024; then a new workstation must still get its HELO answered.
Scenario IdleConnections(const Options& options) {
  return WithStatusProbe("w2", "w2: 5,000 idle HTTP conns at 1,024 fds, then HELO",
                         [seconds = options.seconds](ServerProcess& server) {
                           const auto end = Clock::now() + std::chrono::seconds(seconds);
                           const rlimit low{1024, 1024};
                           ::prlimit(server.pid(), RLIMIT_NOFILE, &low, nullptr);
                           std::vector<RawConnection> connections(5000);
                           for (RawConnection& connection : connections)
                             connection.Open(server.http_port());
                           std::this_thread::sleep_for(std::chrono::seconds(1));
                           std::string helo = "HELO answered: ";
                           try {
                             GrevikClient client;
                             client.Connect("127.0.0.1", server.port());
                             const auto reply =
                                 client.Request("HELO", "VERSION=2.3&COMPUTE=LATE&USER=late", true,
                                                std::chrono::seconds(5));
                             helo = (reply ? "PASS: " : "FAIL: ") + helo + (reply ? "yes" : "no");
                           } catch (const std::exception& error) {
                             helo = "FAIL: " + helo + "no (" + error.what() + ")";
                           }
                           SleepUntil(end);
                           return helo;
                         });
}

// Locks of schema 3, each with a long SessionID, held by a registered client: /api/locks/
// becomes a long body.
std::shared_ptr<GrevikClient> PlantApiLocks(int port, int locks, size_t session_length) {
  auto client = std::make_shared<GrevikClient>();
  client->Connect("127.0.0.1", port);
  client->Request("HELO", "VERSION=2.3&COMPUTE=APIPLANTER&USER=planter", true);
  const std::string session(session_length, 'S');
  for (int record = 1; record <= locks; ++record) {
    client->Request("LOCK",
                    "GroupScheduleID=" + std::to_string(record) +
                        "&RoomScheduleID=2&Schema=3&SessionID=" + session,
                    false, std::chrono::seconds(60));
  }
  return client;
}

// Readers of /api/locks/ while the planted locks are held: each sends its GET and then reads
// the whole body again and again (reading) or never reads at all.
Scenario ListReaders(std::string name, std::string title, int locks, size_t session_length,
                     int readers, bool reading, const Options& options) {
  auto planter = std::make_shared<std::shared_ptr<GrevikClient>>();
  Scenario s = WithStatusProbe(
      std::move(name), std::move(title), [=, seconds = options.seconds](ServerProcess& server) {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        size_t body = 0;
        HttpGetStatus(server.http_port(), "/api/locks/", &body);
        std::atomic<int> ok{0};
        std::atomic<int> busy{0};
        std::vector<RawConnection> idle(static_cast<size_t>(reading ? 0 : readers));
        for (RawConnection& connection : idle) {
          if (connection.Open(server.http_port())) {
            connection.Write("GET /api/locks/ HTTP/1.1\r\nHost: x\r\n\r\n");
          }
        }
        std::vector<std::thread> threads;
        for (int n = 0; reading && n < readers; ++n) {
          threads.emplace_back([&] {
            while (Clock::now() < end) {
              const int status = HttpGetStatus(server.http_port(), "/api/locks/");
              (status == 200 ? ok : busy) += 1;
            }
          });
        }
        SleepUntil(end);
        for (std::thread& thread : threads) thread.join();
        std::string notes = "body " + std::to_string(body >> 20) + " MB";
        if (reading) {
          notes += ", " + std::to_string(ok) + " read whole, " + std::to_string(busy) +
                   " not answered in 5 s or refused";
        }
        return notes;
      });
  s.set_up = [planter, locks, session_length](ServerProcess& server) {
    *planter = PlantApiLocks(server.port(), locks, session_length);
  };
  auto check = s.check;
  s.check = [planter, check](ServerProcess& server) {
    planter->reset();
    return check(server);
  };
  return s;
}

}  // namespace

std::vector<Scenario> HttpAttacks(const Options& options) {
  return {
      ShortBodies(options), IdleConnections(options),
      ListReaders("w3", "w3: 30 readers never reading a 32 MB /api/locks/", 50000, 400, 30, false,
                  options),
      ListReaders("w4", "w4: 100 readers of a 2.6 MB /api/locks/", 10000, 10, 100, true, options)};
}

}  // namespace grevik::hostile
