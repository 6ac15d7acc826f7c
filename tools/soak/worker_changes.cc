// Subscriptions, published changes and polls of one soak client, in both forms. Every change
// is noted in the shared change log before it is sent; every delivered value is checked there.
#include <algorithm>
#include <cstdlib>
#include <map>

#include "support/param_text.h"
#include "worker.h"

namespace grevik::soak {

namespace {

// Few kinds make publishers and subscribers meet: 500 clients with two subscriptions of a form
// each put about 25 on every kind of that form.
constexpr int kKinds = 40;
constexpr int kMaxSubscriptionsPerForm = 2;
constexpr int kLastDay = 28;

const char* Command(Form form, const char* targeted, const char* broadcast) {
  return form == Form::kTargeted ? targeted : broadcast;
}

// DATE0 and DATE1 of a parameter text, days of March 2025; an open end is left out.
std::string PeriodText(const Period& period) {
  // Days below 10 get a leading zero, so day 7 becomes 20250307.
  auto day = [](int d) { return std::string("202503") + (d < 10 ? "0" : "") + std::to_string(d); };
  std::string text;
  if (period.first != Period::kOpenStart) text += "&DATE0=" + day(period.first);
  if (period.last != Period::kOpenEnd) text += "&DATE1=" + day(period.last);
  return text;
}

// The decimal values of a comma list ("5,4,3"); false when one is not a number.
bool ReadNumbers(const std::string& text, std::vector<int32_t>* numbers) {
  // For "5,4,3" begin goes 0, 2, 4 and then 6, which ends the loop, since the last piece has no
  // comma and takes the text's length as its end. An empty text yields no numbers and counts as
  // success: a poll with nothing to deliver.
  for (size_t begin = 0; begin < text.size();) {
    size_t comma = std::min(text.find(',', begin), text.size());
    int32_t value = 0;
    if (!ReadInteger(text.substr(begin, comma - begin), &value)) return false;
    numbers->push_back(value);
    begin = comma + 1;
  }
  return true;
}

}  // namespace

// Each end is left open with a chance of one in four, independently, so about one period in
// sixteen has no bounds at all.
Period Worker::RandomPeriod() {
  Period period;
  if (!Chance(0.25)) period.first = Between(1, kLastDay);
  if (!Chance(0.25)) {
    // The last day is never before the first and at most ten days after it: a first day of 25
    // allows 25 to 28. An open start counts as day 1 here, which gives 1 to 11.
    const int from = period.first == Period::kOpenStart ? 1 : period.first;
    period.last = Between(from, std::min(kLastDay, from + 10));
  }
  return period;
}

int Worker::CountSubscriptions(Form form) const {
  return static_cast<int>(std::count_if(
      subscriptions_.begin(), subscriptions_.end(),
      [form](const Subscription& subscription) { return subscription.form == form; }));
}

void Worker::Subscribe() {
  Subscription subscription;
  subscription.form = Chance(0.5) ? Form::kTargeted : Form::kBroadcast;
  // At the limit the step turns into an unsubscription. That one is picked among both forms, so
  // the form that is full may stay full.
  if (CountSubscriptions(subscription.form) >= kMaxSubscriptionsPerForm) return Unsubscribe();
  subscription.kind = Between(1, kKinds);
  subscription.client_id = client_id_;
  std::string params =
      "&ClientID=" + std::to_string(client_id_) + "&Kind=" + std::to_string(subscription.kind);
  // Only the targeted form sends a period; a broadcast subscription keeps the default one.
  if (subscription.form == Form::kTargeted) {
    subscription.period = RandomPeriod();
    params = SetStr(params, "ParamStr", PeriodText(subscription.period));
  }
  const char* command = Command(subscription.form, "SUBSCRIBE", "SUBSCRIBE_ALL");
  const int32_t id = GetInt(Ask(command, params), "INT", 0);
  // Taken after the answer has arrived, when the subscription surely exists; the server may have
  // begun to queue changes for it a little earlier.
  subscription.granted = Clock::now();
  // Each form has its own last id, and a reconnect does not reset it, so ids must keep growing
  // across connections too. As it starts at 0, an answer of 0 or less fails as well.
  int32_t& last = last_subscription_id_[static_cast<int>(subscription.form)];
  if (id <= last) {
    Fail(std::string(command) + " answered " + std::to_string(id) + ", not above " +
         std::to_string(last));
  }
  subscription.id = last = id;
  subscriptions_.push_back(std::move(subscription));
}

void Worker::Unsubscribe() {
  if (subscriptions_.empty()) return;
  auto subscription = subscriptions_.begin() + Pick(static_cast<int>(subscriptions_.size()));
  Send(Command(subscription->form, "UNSUBSCRIBE", "UNSUBSCRIBE_ALL"),
       "&SubsribeID=" + std::to_string(subscription->id));
  // Removed from the model without waiting for a reply. Unlike the subscriptions lost in
  // Reconnect, it does not join the orphans and is not polled again.
  subscriptions_.erase(subscription);
}

void Worker::Change() {
  const Form form = Chance(0.5) ? Form::kTargeted : Form::kBroadcast;
  const int32_t kind = Between(1, kKinds);
  const Publisher publisher{slot_, generation_, client_id_};
  const std::string head =
      "&ClientID=" + std::to_string(client_id_) + "&Kind=" + std::to_string(kind);
  if (form == Form::kBroadcast) {
    // The number must exist in the log before the command leaves, because another client can poll
    // the change before this thread runs on.
    const int32_t seq = context_.changes.Publish(form, kind, publisher, false, Period{});
    Send("CHANGE_ALL",
         SetStr(head + "&ID1=" + std::to_string(client_id_) + "&ID2=" + std::to_string(seq),
                "ParamStr", "&SEQ=" + std::to_string(seq)));
    return;
  }
  const Period period = RandomPeriod();
  // One targeted change in five is marked as an outsider's, both in the log and in the text sent,
  // so the two must be changed together.
  const bool outsider = Chance(0.2);
  const int32_t seq = context_.changes.Publish(form, kind, publisher, outsider, period);
  Send("CHANGE",
       SetStr(head + "&ResID=" + std::to_string(slot_) + "&ClaimID=" + std::to_string(seq),
              "ParamStr", PeriodText(period) + (outsider ? "&IsOutsider=1" : "")));
}

// Reads one subscription's queued changes, brings both answer forms into parallel lists of numbers
// and publishers, and lets the change log judge each entry. Any problem ends the worker through
// Fail.
void Worker::Poll(Subscription& subscription, bool orphan) {
  const char* command = Command(subscription.form, "ISCHANGE", "ISCHANGE_ALL");
  const std::string text =
      GetStr(Ask(command, "&SubscribeID=" + std::to_string(subscription.id)), "STR");
  std::vector<int32_t> seqs;
  std::vector<int32_t> publishers;
  if (subscription.form == Form::kTargeted) {
    if (!ReadNumbers(text, &seqs)) Fail("ISCHANGE answered \"" + text + "\"");
    // A targeted answer names no publishers, so zeros fill the list; the order check uses the
    // publisher that Deliver writes back.
    publishers.assign(seqs.size(), 0);
  } else if (!text.empty()) {
    const std::vector<std::string> ids = SplitList(GetStr(text, "ID1"));
    const std::vector<std::string> sources = SplitList(GetStr(text, "ID2"));
    const std::vector<std::string> params = SplitList(GetStr(text, "PARAMSTR"));
    // The lists are read by a common index below, so unequal lengths must be caught first.
    if (ids.size() != sources.size() || ids.size() != params.size()) {
      Fail("ISCHANGE_ALL answered lists of different lengths: " + text);
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
      seqs.push_back(std::atoi(ids[i].c_str()));
      publishers.push_back(std::atoi(sources[i].c_str()));
      if (GetInt(params[i], "SEQ", 0) != seqs.back()) {
        Fail("ISCHANGE_ALL delivered change " + ids[i] + " with the ParamStr " + params[i]);
      }
    }
  }
  // One publisher's changes are handled in the order sent, and a poll lists the newest first.
  std::map<int32_t, int32_t> older_than;
  // The map keeps the number last listed for each publisher. If A's changes come as 9 and 7 with
  // B's 12 between them, the list passes; if A's come as 7 and then 8, it fails.
  for (std::size_t i = 0; i < seqs.size(); ++i) {
    int32_t publisher = 0;
    std::string problem =
        context_.changes.Deliver(subscription, seqs[i], publishers[i], &publisher);
    if (!problem.empty()) Fail(problem);
    auto previous = older_than.find(publisher);
    if (previous != older_than.end() && seqs[i] > previous->second) {
      Fail(std::string(command) + " listed change " + std::to_string(previous->second) +
           " before the newer " + std::to_string(seqs[i]) + " of the same publisher");
    }
    older_than[publisher] = seqs[i];
  }
  // Added only after the whole answer has passed. Deliveries to orphans count in both totals, so
  // the second is a part of the first.
  context_.deliveries += static_cast<int64_t>(seqs.size());
  if (orphan) context_.orphan_deliveries += static_cast<int64_t>(seqs.size());
}

// Runs after the first round of a checkpoint, when all flushed changes are queued. Orphans are
// polled once, over the new connection but by their old ids, and then forgotten; a failing poll
// throws before the clear.
void Worker::DrainSubscriptions() {
  for (Subscription& subscription : subscriptions_) Poll(subscription, false);
  for (Subscription& orphan : orphans_) Poll(orphan, true);
  orphans_.clear();
}

}  // namespace grevik::soak
