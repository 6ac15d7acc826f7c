/*
 * Records published changes under one mutex in two indexes: by sequence number, to check a
 * delivery, and by form and kind, to find what a subscription lacks. Publish fills both, Deliver
 * marks an accepted number in the subscription's own received set, and Missing later looks for
 * numbers absent from that set. Both checks share ChangeReaches, so the same rules decide what may
 * arrive and what must. The indexes are filled and emptied together.
 */
#include "change_log.h"

namespace grevik::soak {

namespace {

int64_t FormKindKey(Form form, int32_t kind) {
  // The form takes the upper 32 bits and the kind the lower: broadcast with kind 5 gives
  // 4294967301. The unsigned cast keeps a negative kind from spreading its sign over the form's
  // bits.
  return (static_cast<int64_t>(form) << 32) | static_cast<uint32_t>(kind);
}

const char* FormName(Form form) {
  return form == Form::kTargeted ? "targeted" : "broadcast";
}

std::string ChangeName(const PublishedChange& change) {
  return std::string(FormName(change.form)) + " change " + std::to_string(change.seq) + " (kind " +
         std::to_string(change.kind) + ", client " + std::to_string(change.publisher.client_id) +
         ")";
}

std::string SubscriptionName(const Subscription& subscription) {
  return std::string(FormName(subscription.form)) + " subscription " +
         std::to_string(subscription.id) + " (kind " + std::to_string(subscription.kind) +
         ", client " + std::to_string(subscription.client_id) + ")";
}

}  // namespace

bool PeriodsShareADay(const Period& a, const Period& b) {
  // Both ends belong to the period: 1..5 and 5..9 share day 5, while 1..4 and 5..9 share none.
  return !(a.first > b.last || a.last < b.first);
}

bool ChangeReaches(const PublishedChange& change, const Subscription& subscription) {
  if (change.form != subscription.form || change.kind != subscription.kind) return false;
  const bool own = change.publisher.client_id == subscription.client_id;
  // Broadcasts ignore both the outsider mark and the periods.
  if (change.form == Form::kBroadcast) return !own;
  return (!own || change.outsider) && PeriodsShareADay(change.period, subscription.period);
}

int32_t ChangeLog::Publish(Form form, int32_t kind, const Publisher& publisher, bool outsider,
                           const Period& period) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Numbers start at 1. Numbering under the lock keeps each list in by_form_and_kind_ ascending.
  PublishedChange change{++next_seq_, form, kind, publisher, outsider, period, Clock::now()};
  epoch_.emplace(change.seq, change);
  by_form_and_kind_[FormKindKey(form, kind)].push_back(change.seq);
  ++published_total_;
  return change.seq;
}

std::string ChangeLog::Deliver(Subscription& subscription, int32_t seq, int32_t reported_publisher,
                               int32_t* publisher_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = epoch_.find(seq);
  // Must come first, as the later checks need the change; *publisher_id stays untouched here.
  if (found == epoch_.end()) {
    return SubscriptionName(subscription) + " received " + std::to_string(seq) +
           ", which no client published since the last checkpoint";
  }
  const PublishedChange& change = found->second;
  *publisher_id = change.publisher.client_id;
  if (!ChangeReaches(change, subscription)) {
    return SubscriptionName(subscription) + " received " + ChangeName(change) +
           ", which the rules do not let reach it";
  }
  if (subscription.form == Form::kBroadcast && reported_publisher != change.publisher.client_id) {
    return SubscriptionName(subscription) + " received " + ChangeName(change) + " naming client " +
           std::to_string(reported_publisher) + " as its ID1";
  }
  // insert reports false for a number already present. Deliveries refused above are not recorded.
  if (!subscription.received.insert(seq).second) {
    return SubscriptionName(subscription) + " received " + ChangeName(change) + " twice";
  }
  return {};
}

std::vector<std::string> ChangeLog::Missing(
    const Subscription& subscription,
    const std::function<bool(const Publisher&)>& publisher_live) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> missing;
  auto seqs = by_form_and_kind_.find(FormKindKey(subscription.form, subscription.kind));
  if (seqs == by_form_and_kind_.end()) return missing;
  for (int32_t seq : seqs->second) {
    const PublishedChange& change = epoch_.at(seq);
    // A change noted no later than the grant may have preceded the subscription, and one from a
    // lost connection may never have been sent, so neither is required. publisher_live runs with
    // the mutex held and must not call back into this log.
    if (change.sent <= subscription.granted || !publisher_live(change.publisher)) continue;
    if (ChangeReaches(change, subscription) && !subscription.received.count(seq)) {
      missing.push_back(SubscriptionName(subscription) + " never received " + ChangeName(change));
    }
  }
  return missing;
}

void ChangeLog::NextEpoch() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The counters run on, so a late delivery from an earlier epoch is reported as unknown instead
  // of matching a new change.
  epoch_.clear();
  by_form_and_kind_.clear();
}

}  // namespace grevik::soak
