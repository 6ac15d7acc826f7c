// Paces the connection list export when clients come and go in crowds: every registration and
// every removal asks for an export, and each export costs time in proportion to the number of
// clients, so thousands of them registering at once would otherwise cost time in proportion to
// the square of their number.
#pragma once

#include <chrono>
#include <functional>

namespace grevik {

class TClients;

class ConnectListPacer {
 public:
  // Arranges one call of RunDue after the delay (the server's timer); without one every
  // request exports at once.
  using Scheduler = std::function<void(std::chrono::steady_clock::duration delay)>;

  // Exports of up to kUnpacedClients clients always run at once. Beyond that, exports quicker
  // than kPaceAbove still do; after a slower one the next waits until ten times its duration
  // has passed, so exports take at most a tenth of the time.
  static constexpr int kUnpacedClients = 1000;
  static constexpr std::chrono::milliseconds kPaceAbove{2};
  static constexpr int kSpacingPerExportTime = 10;

  void SetScheduler(Scheduler scheduler) { scheduler_ = std::move(scheduler); }

  // Exports at once unless there are more than kUnpacedClients clients and the last export
  // was slow and less than its spacing ago; then one export is left due for RunDue. Call
  // under RegistryLock.
  void Request(const TClients& clients);
  // Runs the due export, if one still is. Call under RegistryLock.
  void RunDue(const TClients& clients);

 private:
  void Export(const TClients& clients);

  Scheduler scheduler_;
  bool due_ = false;
  std::chrono::steady_clock::time_point last_export_{};
  std::chrono::steady_clock::duration spacing_{};
};

}  // namespace grevik
