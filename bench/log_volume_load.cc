// The everyday load of a site, for measuring how many log bytes a day it writes: workstations
// that register, subscribe and then poll for changes every 10 s, keep alive every 30 s and
// lock, unlock and publish a change once a minute (starts spread over the first 10 s), and a
// console that reads its five API lists every 2 s as wwwroot/console.js does.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "client/grevik_client.h"
#include "client/http_get.h"
#include "support/param_text.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Runs one thread per simulated workstation and one more for the console, all against a server
// that is already running, until a common end time. Each workstation opens its own connection,
// registers, and uses the identifier from that reply in its later commands. The main thread only
// reads the options, starts the threads and joins them; nothing is measured here.
struct Options {
  int port = 7799;
  int http_port = 7711;
  int workstations = 50;
  int seconds = 120;
  bool console = true;
};

void SleepUntil(Clock::time_point at) {
  std::this_thread::sleep_until(at);
}

void Workstation(const Options& options, int n, Clock::time_point start, Clock::time_point end) {
  // With 50 workstations, number 25 starts 5,000 ms after the first. The max keeps the divisor
  // above zero.
  SleepUntil(start + milliseconds(10000 * n / std::max(1, options.workstations)));
  grevik::GrevikClient client;
  client.Connect("127.0.0.1", options.port);
  const std::string name = "DESK-" + std::to_string(n + 1);
  const auto helo = client.Request(
      "HELO",
      "&VERSION=2.3&COMPUTE=" + name + "&USER=user" + std::to_string(n) + "&PROJECT=3&MODULE=5",
      true);
  // Without a reply to HELO the identifier is 0.
  const std::string me = "&ClientID=" + std::to_string(helo ? grevik::GetInt(*helo, "INT", 0) : 0);
  // Ten resources are shared out, so with 50 workstations five subscribe to each one and a change
  // concerns all five.
  const std::string what = "&Kind=1&ResID=" + std::to_string(n % 10);
  client.Request("SUBSCRIBE", me + what, true);
  const auto begun = Clock::now();
  for (int tick = 1; Clock::now() < end; ++tick) {
    // Each wake-up is computed from the beginning, not from the last one, so slow replies do not
    // stretch the 10 s rhythm. Tick 3 falls at 30 s and tick 6 at 60 s.
    SleepUntil(begun + seconds(10 * tick));
    // The end may have passed during the sleep; no further round is started then.
    if (Clock::now() >= end) break;
    client.Request("ISCHANGE", me, true);
    if (tick % 3 == 0) client.Request("KEEP_ALIVE", me, true);
    if (tick % 6 == 0) {
      // The record number depends on the workstation, so they never compete for the same lock.
      const std::string record =
          "&GroupScheduleID=" + std::to_string(1000 + n) + "&RoomScheduleID=1";
      client.Request("LOCK", record, true);
      client.Exchange("UNLOCK", record, true);
      client.Exchange("CHANGE", me + what + "&ClaimID=" + std::to_string(n), true);
    }
  }
  client.Exchange("BYE", "", true);
}

void Console(const Options& options, Clock::time_point end) {
  // The schedule advances by fixed steps: a round that takes longer than 2 s is followed at once
  // by the next.
  for (auto at = Clock::now(); at < end; at += seconds(2)) {
    SleepUntil(at);
    for (const char* list : {"status", "clients", "locks", "locks2", "subscriptions"}) {
      grevik::HttpGet(options.http_port, std::string("/api/") + list + "/");
    }
  }
}

int Number(const char* text) {
  return std::stoi(text);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // Arguments are read as pairs of name and value.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--port") {
      options.port = Number(argv[i + 1]);
    } else if (name == "--http-port") {
      options.http_port = Number(argv[i + 1]);
    } else if (name == "--workstations") {
      options.workstations = Number(argv[i + 1]);
    } else if (name == "--seconds") {
      options.seconds = Number(argv[i + 1]);
    } else if (name == "--console") {
      options.console = Number(argv[i + 1]) != 0;
    } else {
      std::cerr << "log_volume_load: unknown option " << name << "\n";
      return 2;
    }
  }
  const auto start = Clock::now();
  const auto end = start + seconds(options.seconds);
  std::vector<std::thread> threads;
  for (int n = 0; n < options.workstations; ++n) {
    // The options are captured by reference, which holds because main joins every thread before it
    // returns.
    threads.emplace_back([&options, n, start, end] {
      // An exception leaving a thread would end the whole process; caught here, it costs only this
      // workstation and the others keep up their load.
      try {
        Workstation(options, n, start, end);
      } catch (const std::exception& error) {
        std::cerr << "workstation " << n << ": " << error.what() << "\n";
      }
    });
  }
  if (options.console) threads.emplace_back([&options, end] { Console(options, end); });
  for (std::thread& thread : threads) thread.join();
  return 0;
}
