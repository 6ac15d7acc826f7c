// Shared pieces of grevik-hostile: a server of its own per scenario, the well-behaved client
// and memory sampler that measure it, raw connections of careless clients, and the scenarios.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace grevik::hostile {

struct Options {
  std::string grevik = "build/grevik";         // the server program
  std::string settings = "config/grevik.ini";  // the sample its settings start from
  int seconds = 15;                            // length of attacks 1 and 2
  int users = 300;                             // connections of attack 2u (5 a second)
  int after_seconds = 10;                      // measured after an attack ends
  std::vector<std::string> only;               // scenario names to run; empty: all
};

using Clock = std::chrono::steady_clock;

// A grevik process in a folder of its own, with the sample settings on free loopback ports.
class ServerProcess {
 public:
  // Sets "key=value" lines of the sample (the first line starting with "key=").
  using Settings = std::map<std::string, std::string>;

  ServerProcess(const Options& options, const Settings& settings);
  ~ServerProcess();  // stops the server and removes its folder
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Starts it and waits until it listens; throws std::runtime_error when it does not.
  void Start();
  // SIGTERM, then SIGKILL after 30 s; files are complete afterwards.
  void Stop();

  int port() const { return port_; }
  int http_port() const { return http_port_; }
  int pid() const { return pid_; }
  const std::string& folder() const { return folder_; }
  // Resident memory in bytes; 0 when it cannot be read.
  int64_t ResidentBytes() const;
  // Every line (split at CR or LF) of the files below the folder whose path contains part.
  std::vector<std::string> LinesOfFiles(std::string_view part) const;

 private:
  std::string folder_;
  std::string grevik_;
  int port_ = 0;
  int http_port_ = 0;
  int pid_ = 0;
};

// A loopback TCP connection that writes and never reads, as a careless client does.
class RawConnection {
 public:
  RawConnection() = default;
  ~RawConnection() { Close(); }
  RawConnection(RawConnection&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  RawConnection& operator=(RawConnection&&) = delete;

  bool Open(int port);
  // Writes all of text; false when the connection failed.
  bool Write(std::string_view text);
  void Close();

 private:
  int fd_ = -1;
};

// Latencies in milliseconds.
struct Latencies {
  std::vector<double> ms;
  // "p50 / p99", "-" when empty, ">" marks timeouts, " (n=3)" counts few samples.
  std::string Text() const;
  bool timed_out = false;
};

// The well-behaved workstation: registered, it sends PING, then LOCK and UNLOCK of a record of
// its own, over and over, and files each reply time under the phase it started in. Beside it
// the server's resident memory is sampled every 100 ms.
class Probe {
 public:
  enum Phase { kSetUp, kDuring, kAfter, kPhases };

  explicit Probe(ServerProcess& server);
  ~Probe();  // stops both threads

  void SetPhase(Phase phase);
  const Latencies& Pings(Phase phase) const { return pings_[phase]; }
  const Latencies& Locks(Phase phase) const { return locks_[phase]; }
  int64_t PeakResident(Phase phase) const { return peak_[phase]; }
  int64_t LastResident() const { return last_resident_; }
  // Seconds after the after phase began from which PING stayed under 5 ms; negative: never.
  double PingSettled() const;
  // Seconds after the after phase began from which resident memory stayed under bytes;
  // negative: never.
  double ResidentUnder(int64_t bytes) const;
  // Ends both threads; the figures stay.
  void Stop();

 private:
  void RunClient();
  void RunSampler();

  ServerProcess& server_;
  std::atomic<int> phase_{kSetUp};
  std::atomic<bool> stop_{false};
  Clock::time_point after_start_;
  mutable std::mutex mutex_;
  Latencies pings_[kPhases];
  Latencies locks_[kPhases];
  int64_t peak_[kPhases] = {};
  std::atomic<int64_t> last_resident_{0};
  // After phase: (seconds from its start to a PING's end, its ms) and (seconds, resident).
  std::vector<std::pair<double, double>> after_pings_;
  std::vector<std::pair<double, int64_t>> after_resident_;
  std::thread client_;
  std::thread sampler_;
};

// One scenario: the server's settings, the set-up before the probe measures, the attack (the
// during phase; it returns when the attack is over and its connections closed) and the check
// of what the server left (after it stopped); the check answers a note for the table.
struct Scenario {
  std::string name;
  std::string title;
  ServerProcess::Settings settings;
  std::function<void(ServerProcess&)> set_up;
  std::function<void(ServerProcess&)> attack;
  std::function<std::string(ServerProcess&)> check;
  bool measure_after = true;  // a check-only scenario measures just 2 s after
};

std::vector<Scenario> Attacks(const Options& options);
std::vector<Scenario> Checks(const Options& options);
std::vector<Scenario> AccessListAttacks(const Options& options);
// Broadcast amplification (b1, b2) and long holds of the server's lock (h1, h2, h3).
std::vector<Scenario> BroadcastAttacks(const Options& options);
std::vector<Scenario> LongHoldAttacks(const Options& options);

// A registered workstation that sends its lines in bulk and reads, and drops, whatever comes
// back, as one that pipelines its requests does.
class Pipeline {
 public:
  // Connects and sends HELO; throws std::runtime_error when it cannot connect.
  Pipeline(int port, const std::string& name);
  ~Pipeline();  // closes
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // Writes all of lines; false when the connection failed.
  bool Write(std::string_view lines);
  // Reply lines received so far, HELO's included.
  int64_t Replies() const { return replies_; }
  // Waits until at least count reply lines came; false at the deadline or a closed connection.
  bool WaitReplies(int64_t count, Clock::duration patience);

 private:
  void Read();

  int fd_ = -1;
  std::atomic<int64_t> replies_{0};
  std::atomic<bool> closed_{false};
  std::thread reader_;
};

// The console's small question, /api/status, asked every 200 ms on a fresh connection while it
// runs; each answer's time (or a timeout after 5 s) is kept.
class StatusWatch {
 public:
  explicit StatusWatch(int http_port);
  ~StatusWatch();  // stops
  // Stops asking and answers "p50 / p99, max" of the times in ms.
  std::string Stop();

 private:
  int port_;
  std::atomic<bool> stop_{false};
  Latencies times_;
  double max_ms_ = 0;
  std::thread thread_;
};
// The HTTP endpoint's: h1 to h4.
std::vector<Scenario> HttpAttacks(const Options& options);

// "&RID=1&TIME=..." for plain request lines.
std::string PlainStamp();
// Sleeps in short steps until the deadline.
void SleepUntil(Clock::time_point deadline);

}  // namespace grevik::hostile
