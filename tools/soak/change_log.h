// The soak's model of change notification: every change a client publishes is noted here
// before it is sent, so that each delivered value can be checked (it was published, to this
// kind, not by the subscriber itself unless marked outsider, in an overlapping period, and
// only once) and, at a checkpoint, so that no change is missing from a subscription that
// surely existed when it was published. The log keeps one epoch (the time since the last
// checkpoint): by a checkpoint every subscription has polled everything queued for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace grevik::soak {

using Clock = std::chrono::steady_clock;

enum class Form { kTargeted, kBroadcast };

// A closed period of days; open ends as the server reads missing DATE0 and DATE1.
struct Period {
  static constexpr int kOpenStart = 0;
  static constexpr int kOpenEnd = 999999;
  int first = kOpenStart;
  int last = kOpenEnd;
};
bool PeriodsShareADay(const Period& a, const Period& b);

// Who published a change: the publishing worker's slot and connection generation, and the
// client identifier that the change carries.
struct Publisher {
  int slot = 0;
  int generation = 0;
  int32_t client_id = 0;
};

struct PublishedChange {
  int32_t seq = 0;  // ClaimID (targeted) or ID2 (broadcast); unique over the run
  Form form = Form::kTargeted;
  int32_t kind = 0;
  Publisher publisher;
  bool outsider = false;  // targeted only: also for the publisher's own subscriptions
  Period period;          // targeted only
  Clock::time_point sent;
};

// One subscription as its worker holds it.
struct Subscription {
  int32_t id = 0;
  Form form = Form::kTargeted;
  int32_t kind = 0;
  int32_t client_id = 0;
  Period period;                         // targeted only
  Clock::time_point granted;             // its SUBSCRIBE reply arrived: it exists from here on
  std::unordered_set<int32_t> received;  // sequence numbers delivered in this epoch
};

class ChangeLog {
 public:
  // Notes a change about to be sent and returns its sequence number.
  int32_t Publish(Form form, int32_t kind, const Publisher& publisher, bool outsider,
                  const Period& period);

  // Checks one delivered sequence number and records it in the subscription; *publisher_id
  // becomes the publisher's client identifier. The broadcast form also reports that
  // identifier (reported_publisher; 0 for the targeted form, which does not). Returns what is
  // wrong, or the empty text.
  std::string Deliver(Subscription& subscription, int32_t seq, int32_t reported_publisher,
                      int32_t* publisher_id);

  // Changes of this epoch that the live subscription must have received by now: those of its
  // form and kind, sent after it was granted, by a publisher that is still connected
  // (publisher_live), passing the form's own-change and period rules. Call while no worker
  // runs. Returns one line per missing change.
  std::vector<std::string> Missing(
      const Subscription& subscription,
      const std::function<bool(const Publisher&)>& publisher_live) const;

  // Forgets this epoch's changes; every subscription's `received` must be cleared too.
  void NextEpoch();

  int64_t published() const { return published_total_; }

 private:
  mutable std::mutex mutex_;
  int32_t next_seq_ = 0;
  int64_t published_total_ = 0;
  std::unordered_map<int32_t, PublishedChange> epoch_;
  std::unordered_map<int64_t, std::vector<int32_t>> by_form_and_kind_;
};

// Whether a change of the form reaches the subscription by the server's rules.
bool ChangeReaches(const PublishedChange& change, const Subscription& subscription);

}  // namespace grevik::soak
