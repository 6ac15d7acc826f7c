// The well-behaved workstation and the memory sampler beside it.
#include <algorithm>
#include <cstdio>

#include "client/grevik_client.h"
#include "hostile.h"
#include "support/param_text.h"

namespace grevik::hostile {
namespace {

constexpr GrevikClient::Timeout kPatience{60000};
// Run's notes spell this limit out as "PING < 5 ms"; change both together.
constexpr double kSettledMs = 5;

// Nearest rank on a sorted copy: for 100 values and 0.99, 0.99 * 99 + 0.5 = 98.51 picks index 98.
// The values must not be empty, since size() - 1 would wrap; Text tests that first.
double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const size_t at = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[at];
}

void Record(Latencies& latencies, bool answered, double ms) {
  if (answered) {
    latencies.ms.push_back(ms);
  } else {
    latencies.timed_out = true;
  }
}

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

// Requests without an answer have no time in ms and only set timed_out, so the ">" marks a p99
// that leaves them out, as in "0.4 / >12.0".
std::string Latencies::Text() const {
  if (ms.empty()) return timed_out ? "timeout" : "-";
  constexpr size_t kFew = 20;
  char text[64];
  std::snprintf(text, sizeof text, "%.1f / %s%.1f", Percentile(ms, 0.5), timed_out ? ">" : "",
                Percentile(ms, 0.99));
  return ms.size() < kFew ? text + (" (n=" + std::to_string(ms.size()) + ")") : text;
}

Probe::Probe(ServerProcess& server) : server_(server) {
  client_ = std::thread([this] { RunClient(); });
  sampler_ = std::thread([this] { RunSampler(); });
}

Probe::~Probe() {
  Stop();
}

void Probe::Stop() {
  stop_ = true;
  if (client_.joinable()) client_.join();
  if (sampler_.joinable()) sampler_.join();
}

void Probe::SetPhase(Phase phase) {
  const int64_t resident = server_.ResidentBytes();
  std::lock_guard lock(mutex_);
  // Set under the mutex before the phase changes, so a thread that sees kAfter while holding it
  // has a valid start to measure from.
  if (phase == kAfter) after_start_ = Clock::now();
  phase_ = phase;
  peak_[phase] = std::max(peak_[phase], resident);
}

void Probe::RunClient() {
  int record = 0;
  while (!stop_) {
    try {
      GrevikClient client;
      client.Connect("127.0.0.1", server_.port());
      client.Request("HELO", "VERSION=2.3&COMPUTE=PROBE&USER=probe&PROJECT=1&MODULE=1", true,
                     kPatience);
      while (!stop_) {
        // Read before the requests: a PING sent during the attack is filed under kDuring even if
        // its answer comes afterwards.
        const Phase phase = static_cast<Phase>(phase_.load());
        auto start = Clock::now();
        const bool pong = client.Request("PING", "", true, kPatience).has_value();
        const double ping_ms = Since(start) * 1000;
        start = Clock::now();
        const auto lock = client.Request(
            "LOCK", "GroupScheduleID=" + std::to_string(++record) + "&RoomScheduleID=1&Schema=99",
            true, kPatience);
        const double lock_ms = Since(start) * 1000;
        // Gives the lock back under the id from the answer, outside the timed span, so that the
        // probe does not pile up locks of its own.
        if (lock) client.Send("UNLOCK", "ItemID=" + std::to_string(GetInt(*lock, "INT", 0)), true);
        {
          std::lock_guard hold(mutex_);
          Record(pings_[phase], pong, ping_ms);
          Record(locks_[phase], lock.has_value(), lock_ms);
          if (phase == kAfter && phase_ == kAfter) {
            // An unanswered PING is entered as 1e9 ms, far above kSettledMs, so PingSettled treats
            // it as slow.
            after_pings_.emplace_back(Since(after_start_), pong ? ping_ms : 1e9);
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    } catch (const ClientError&) {
      // A failed connection is replaced by a new one after a pause; record keeps counting, so the
      // next LOCK names a fresh record.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
}

void Probe::RunSampler() {
  while (!stop_) {
    const int64_t resident = server_.ResidentBytes();
    last_resident_ = resident;
    {
      std::lock_guard hold(mutex_);
      const int phase = phase_;
      peak_[phase] = std::max(peak_[phase], resident);
      if (phase == kAfter) after_resident_.emplace_back(Since(after_start_), resident);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// The time of the last slow PING: with 40 ms at 0.1 s, 7 ms at 0.2 s and 1 ms at 0.3 s it is 0.2.
// It is 0 when none was slow, and -1 when the last one was or there were none.
double Probe::PingSettled() const {
  std::lock_guard hold(mutex_);
  if (after_pings_.empty()) return -1;
  double settled = 0;
  for (const auto& [at, ms] : after_pings_) {
    if (ms >= kSettledMs) settled = at;
  }
  return settled == after_pings_.back().first ? -1 : settled;
}

// Works like PingSettled on the memory samples: one later sample at or above the limit moves the
// moment on, and a last sample there gives -1.
double Probe::ResidentUnder(int64_t bytes) const {
  std::lock_guard hold(mutex_);
  if (after_resident_.empty() || after_resident_.back().second >= bytes) return -1;
  double under = 0;
  for (const auto& [at, resident] : after_resident_) {
    if (resident >= bytes) under = at;
  }
  return under;
}

}  // namespace grevik::hostile
