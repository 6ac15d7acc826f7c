// /api/locks/ with many locks held, against a LOCK/UNLOCK loop beside it: the loop's round
// trip alone, then with the API read as fast as one reader can, then paced (5 a second and the
// console's one every 2 seconds), then alone again. Prints requests per second of the API, the
// loop's percentiles in each phase and the longest RegistryLock hold of an API copy (from the
// metrics).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/grevik_client.h"
#include "client/http_get.h"
#include "support/param_text.h"

namespace {

using Clock = std::chrono::steady_clock;
using grevik::GrevikClient;

struct Options {
  int port = 7799;
  int http_port = 7711;
  int locks = 10000;
  int seconds = 10;
  int paced_per_second = 5;
  int rounds = 1;
};

void Register(GrevikClient& client, const Options& options, const std::string& name) {
  client.Connect("127.0.0.1", options.port);
  client.Request("HELO", "&VERSION=2.3&COMPUTE=" + name + "&USER=bench", true);
}

// Takes count record locks on distinct records, a batch of requests per write.
void HoldLocks(GrevikClient& client, int count) {
  constexpr int kBatch = 500;
  for (int done = 0; done < count;) {
    std::vector<std::string> requests;
    for (int i = 0; i < kBatch && done < count; ++i, ++done) {
      requests.push_back(client.Send(
          "LOCK", "&GroupScheduleID=" + std::to_string(done + 1) + "&RoomScheduleID=1", true));
    }
    for (const std::string& request : requests) client.ReadReply(request, std::chrono::seconds(10));
  }
}

struct Percentiles {
  double p50 = 0, p99 = 0, max = 0;  // microseconds
  size_t count = 0;
};

// LOCK then UNLOCK of one record until stop; adds the LOCK round trips in microseconds.
void LockLoop(GrevikClient& client, Clock::time_point until, std::vector<double>& times) {
  while (Clock::now() < until) {
    auto start = Clock::now();
    std::optional<std::string> reply =
        client.Request("LOCK", "&GroupScheduleID=999999&RoomScheduleID=1", true);
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    int64_t id = reply ? grevik::GetInt(*reply, "INT", 0) : 0;
    client.Send("UNLOCK", "&ItemID=" + std::to_string(id), true);
  }
}

Percentiles PercentilesOf(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  Percentiles p;
  p.count = times.size();
  if (times.empty()) return p;
  p.p50 = times[times.size() / 2];
  p.p99 = times[std::min(times.size() - 1, times.size() * 99 / 100)];
  p.max = times.back();
  return p;
}

struct ApiTally {
  std::atomic<int64_t> requests{0};
  std::atomic<int64_t> bytes{0};
  std::atomic<int64_t> failures{0};
};

// Reads /api/locks/ until stop; with an interval, one request per interval.
void ReadApi(const Options& options, Clock::time_point until, std::chrono::microseconds interval,
             ApiTally& tally) {
  auto next = Clock::now();
  while (Clock::now() < until) {
    grevik::HttpGetReply reply = grevik::HttpGet(options.http_port, "/api/locks/");
    if (reply.status == 200) {
      ++tally.requests;
      tally.bytes += static_cast<int64_t>(reply.body.size());
    } else {
      ++tally.failures;
    }
    if (interval.count() > 0) {
      next += interval;
      std::this_thread::sleep_until(std::min(next, until));
    }
  }
}

void PrintPhase(const char* name, const Percentiles& p, const Percentiles& baseline) {
  std::printf("%-28s LOCK round trip p50 %7.1f us  p99 %7.1f us (%+.1f%%)  max %8.1f us  (%zu)\n",
              name, p.p50, p.p99, baseline.p99 > 0 ? (p.p99 / baseline.p99 - 1) * 100 : 0.0, p.max,
              p.count);
}

// One kind of phase: the loop beside a reader of the API at an interval (0: flat out, none:
// the loop alone), its times and the reader's tally gathered over the rounds.
struct Phase {
  const char* name;
  std::optional<std::chrono::microseconds> interval;
  std::vector<double> times;
  ApiTally tally;
};

void RunPhase(GrevikClient& loop, const Options& options, Phase& phase) {
  auto until = Clock::now() + std::chrono::seconds(options.seconds);
  std::thread reader;
  if (phase.interval) {
    reader = std::thread([&] { ReadApi(options, until, *phase.interval, phase.tally); });
  }
  LockLoop(loop, until, phase.times);
  if (reader.joinable()) reader.join();
}

double LongestHoldSeconds(const Options& options) {
  std::string text = grevik::HttpGet(options.http_port, "/api/metrics/").body;
  const std::string name = "\ngrevik_api_longest_lock_hold_seconds ";
  size_t at = text.find(name);
  return at == std::string::npos ? -1 : std::stod(text.substr(at + name.size()));
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i];
    int value = std::stoi(argv[i + 1]);
    if (name == "--port") options.port = value;
    if (name == "--http-port") options.http_port = value;
    if (name == "--locks") options.locks = value;
    if (name == "--seconds") options.seconds = value;
    if (name == "--paced") options.paced_per_second = value;
    if (name == "--rounds") options.rounds = value;
  }
  GrevikClient holder;
  Register(holder, options, "HOLDER");
  HoldLocks(holder, options.locks);
  GrevikClient loop;
  Register(loop, options, "LOOP");
  std::vector<double> warm_up;
  LockLoop(loop, Clock::now() + std::chrono::seconds(1), warm_up);

  const std::string paced_name =
      "loop + " + std::to_string(options.paced_per_second) + " requests/s";
  Phase phases[] = {
      {"loop alone", std::nullopt, {}, {}},
      {"loop + /api/locks/ flat out", std::chrono::microseconds(0), {}, {}},
      {paced_name.c_str(), std::chrono::microseconds(1000000 / options.paced_per_second), {}, {}},
      // The console's own pace.
      {"loop + 1 request/2 s", std::chrono::seconds(2), {}, {}},
  };
  // The phases take turns, so that a machine whose load changes meanwhile weighs on each alike.
  for (int round = 0; round < options.rounds; ++round) {
    for (Phase& phase : phases) RunPhase(loop, options, phase);
  }
  std::printf("%d record locks held; %d round(s) of %d s per phase\n", options.locks,
              options.rounds, options.seconds);
  const Percentiles alone = PercentilesOf(phases[0].times);
  for (const Phase& phase : phases) PrintPhase(phase.name, PercentilesOf(phase.times), alone);
  const Phase& flat_out = phases[1];
  const double seconds = static_cast<double>(options.rounds) * options.seconds;
  std::printf("%-28s %.1f requests/s, %.2f MB a body, %lld failed\n", "/api/locks/ flat out",
              static_cast<double>(flat_out.tally.requests) / seconds,
              flat_out.tally.requests
                  ? static_cast<double>(flat_out.tally.bytes) / flat_out.tally.requests / 1e6
                  : 0.0,
              static_cast<long long>(flat_out.tally.failures));
  std::printf("longest RegistryLock hold of an API copy: %.3f ms\n",
              LongestHoldSeconds(options) * 1000);
  return 0;
}
