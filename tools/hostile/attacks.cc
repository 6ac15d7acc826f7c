// Attacks 1, 2 and 2u: careless clients that make the server build long replies and never take
// them, and how the well-behaved workstation fares meanwhile.
#include <memory>

#include "client/grevik_client.h"
#include "hostile.h"
#include "support/param_text.h"

namespace grevik::hostile {
namespace {

constexpr int kPlantedLocks = 400;
constexpr size_t kLongField = 16000;

// A registered client holding locks on 400 records of schema 7, each with a 16,000-byte
// SessionID, for as long as it stays connected. Plain lines: enciphered ones would be twice as
// long, past the server's line limit.
std::shared_ptr<GrevikClient> PlantLocks(int port) {
  auto client = std::make_shared<GrevikClient>();
  client->Connect("127.0.0.1", port);
  client->Request("HELO", "VERSION=2.3&COMPUTE=PLANTER&USER=planter", true);
  const std::string session(kLongField, 'S');
  for (int record = 1; record <= kPlantedLocks; ++record) {
    client->Request("LOCK",
                    "GroupScheduleID=" + std::to_string(record) +
                        "&RoomScheduleID=1&Schema=7&SessionID=" + session,
                    false, std::chrono::seconds(60));
  }
  return client;
}

std::string LockListLine() {
  return "LOCK_LIST &SCHEMA=7" + PlainStamp() + "\n";
}

// A scenario whose attack runs while a registered client holds the planted locks.
Scenario WithPlantedLocks(std::string name, std::string title,
                          std::function<void(ServerProcess&)> attack) {
  auto planter = std::make_shared<std::shared_ptr<GrevikClient>>();
  Scenario s;
  s.name = std::move(name);
  s.title = std::move(title);
  s.set_up = [planter](ServerProcess& server) { *planter = PlantLocks(server.port()); };
  s.attack = std::move(attack);
  s.check = [planter](ServerProcess&) {
    planter->reset();
    return std::string();
  };
  return s;
}

// Attack 1: connections that ask for the long list twice and never read, held for a while.
Scenario NeverReading(const Options& options) {
  return WithPlantedLocks("1", "1: 80 conns LOCK_LIST x2, never read",
                          [seconds = options.seconds](ServerProcess& server) {
                            std::vector<RawConnection> connections(80);
                            const std::string line = LockListLine();
                            for (RawConnection& connection : connections) {
                              if (connection.Open(server.port())) connection.Write(line + line);
                            }
                            SleepUntil(Clock::now() + std::chrono::seconds(seconds));
                          });
}

// Attack 2: connect, ask for the long list three times, close; 20 connections a second.
Scenario Churn(const Options& options) {
  return WithPlantedLocks("2", "2: connect, LOCK_LIST x3, close, 20/s",
                          [seconds = options.seconds](ServerProcess& server) {
                            const std::string line = LockListLine();
                            const auto start = Clock::now();
                            for (int n = 0; n < seconds * 20; ++n) {
                              SleepUntil(start + std::chrono::milliseconds(50 * n));
                              RawConnection connection;
                              if (connection.Open(server.port()))
                                connection.Write(line + line + line);
                            }
                          });
}

// Attack 2u: registrations with 16,000-byte USER fields, each asking for the whole connection
// list three times and never reading; 5 new connections a second, all held until the end.
Scenario LongUsers(const Options& options) {
  Scenario s;
  s.name = "2u";
  s.title = "2u: " + std::to_string(options.users) + " x 16 kB USER, CONNECT_LIST x3, 5/s";
  s.attack = [users = options.users](ServerProcess& server) {
    std::vector<RawConnection> connections(static_cast<size_t>(users));
    const std::string user(kLongField, 'U');
    const std::string list = "CONNECT_LIST " + PlainStamp() + "\n";
    const auto start = Clock::now();
    for (int n = 0; n < users; ++n) {
      SleepUntil(start + std::chrono::milliseconds(200 * n));
      RawConnection& connection = connections[static_cast<size_t>(n)];
      if (!connection.Open(server.port())) continue;
      connection.Write("HELO &VERSION=2.3&COMPUTE=LONG" + std::to_string(n) + "&USER=" + user +
                       PlainStamp() + "\n" + list + list + list);
    }
  };
  return s;
}

}  // namespace

std::vector<Scenario> Attacks(const Options& options) {
  return {NeverReading(options), Churn(options), LongUsers(options)};
}

}  // namespace grevik::hostile
