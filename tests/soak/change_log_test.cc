// The soak's change log decides which deliveries are wrong and which are missing: it must
// follow the delivery rules and ask only for changes that surely reached a subscription.
#include "change_log.h"

#include <gtest/gtest.h>

namespace grevik::soak {
namespace {

using std::chrono::hours;

Subscription Subscribed(Form form, int32_t client_id, Period period = {}) {
  Subscription subscription;
  subscription.id = 1;
  subscription.form = form;
  subscription.kind = 5;
  subscription.client_id = client_id;
  subscription.period = period;
  subscription.granted = Clock::now() - hours(1);
  return subscription;
}

PublishedChange Published(Form form, int32_t publisher, bool outsider, Period period = {}) {
  PublishedChange change;
  change.form = form;
  change.kind = 5;
  change.publisher.client_id = publisher;
  change.outsider = outsider;
  change.period = period;
  return change;
}

TEST(ChangeLogTest, ChangesReachOthersInTheirKindAndPeriod) {
  const Subscription tenth_to_twentieth = Subscribed(Form::kTargeted, 1, {10, 20});
  EXPECT_TRUE(ChangeReaches(Published(Form::kTargeted, 2, false, {20, 25}), tenth_to_twentieth));
  EXPECT_FALSE(ChangeReaches(Published(Form::kTargeted, 2, false, {21, 25}), tenth_to_twentieth));
  EXPECT_TRUE(ChangeReaches(Published(Form::kTargeted, 2, false), tenth_to_twentieth));
  // Own changes reach own targeted subscriptions only as an outsider, broadcast ones never.
  EXPECT_FALSE(ChangeReaches(Published(Form::kTargeted, 1, false), tenth_to_twentieth));
  EXPECT_TRUE(ChangeReaches(Published(Form::kTargeted, 1, true), tenth_to_twentieth));
  EXPECT_FALSE(
      ChangeReaches(Published(Form::kBroadcast, 1, false), Subscribed(Form::kBroadcast, 1)));
  EXPECT_TRUE(
      ChangeReaches(Published(Form::kBroadcast, 2, false), Subscribed(Form::kBroadcast, 1)));
  EXPECT_FALSE(ChangeReaches(Published(Form::kBroadcast, 2, false), tenth_to_twentieth));
}

TEST(ChangeLogTest, DeliveriesMustBePublishedOnceAndNamedRight) {
  ChangeLog log;
  Subscription subscription = Subscribed(Form::kBroadcast, 1);
  const int32_t seq = log.Publish(Form::kBroadcast, 5, {0, 0, 2}, false, {});
  int32_t publisher = 0;
  EXPECT_NE(log.Deliver(subscription, seq + 1, 2, &publisher), "");  // never published
  EXPECT_NE(log.Deliver(subscription, seq, 3, &publisher), "");      // wrong publisher named
  EXPECT_EQ(log.Deliver(subscription, seq, 2, &publisher), "");
  EXPECT_EQ(publisher, 2);
  EXPECT_NE(log.Deliver(subscription, seq, 2, &publisher), "");  // twice
  log.NextEpoch();
  subscription.received.clear();
  EXPECT_NE(log.Deliver(subscription, seq, 2, &publisher), "");  // from before the checkpoint
}

TEST(ChangeLogTest, MissingAsksOnlyForChangesThatSurelyArrived) {
  ChangeLog log;
  Subscription subscription = Subscribed(Form::kTargeted, 1);
  const Publisher live{0, 0, 2}, gone{1, 0, 3};
  auto is_live = [&](const Publisher& publisher) { return publisher.slot == live.slot; };
  const int32_t seq = log.Publish(Form::kTargeted, 5, live, false, {});
  log.Publish(Form::kTargeted, 5, gone, false, {});  // its publisher left: may be dropped
  log.Publish(Form::kTargeted, 6, live, false, {});  // another kind
  EXPECT_EQ(log.Missing(subscription, is_live).size(), 1u);
  int32_t publisher = 0;
  ASSERT_EQ(log.Deliver(subscription, seq, 0, &publisher), "");
  EXPECT_TRUE(log.Missing(subscription, is_live).empty());

  // A change sent before the subscription was granted may have missed it.
  Subscription later = Subscribed(Form::kTargeted, 4);
  later.granted = Clock::now() + hours(1);
  EXPECT_TRUE(log.Missing(later, is_live).empty());
}

}  // namespace
}  // namespace grevik::soak
