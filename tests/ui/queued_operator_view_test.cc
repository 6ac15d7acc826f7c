/*
 * Checks the queue between callers that report row and status changes and the reader that takes
 * them in batches. Updates go in through the view's methods, the constructor's callback signals
 * that there is something to take, and Take hands over what has gathered and leaves the queue
 * empty. The first test fixes what a hidden window drops and when texts are copied; the second
 * runs eight callers against one reader.
 */
#include "ui/queued_operator_view.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace grevik {
namespace {

using Kind = ViewUpdate::Kind;

TEST(QueuedOperatorViewTest, RowsOfAHiddenWindowAreNotQueuedButRemovalsAndStatusAre) {
  int wakes = 0;
  QueuedOperatorView view([&] { ++wakes; }, nullptr);
  TClientItem client;
  client.ID = 7;
  client.Login = "anna";

  view.UpdateListBox(0, client, false);
  view.RefreshClientRow(client);
  view.RemoveClientRow(client);
  view.UpdateStatusBar();
  std::vector<ViewUpdate> taken = view.Take();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].kind, Kind::kRemoveRow);
  EXPECT_EQ(taken[0].client_id, 7);
  EXPECT_EQ(taken[1].kind, Kind::kStatusBar);
  EXPECT_EQ(wakes, 1);  // once per turn from empty

  view.SetVisible(true);
  view.UpdateListBox(0, client, false);
  client.Login = "boris";  // the update keeps the texts of its moment
  view.RefreshClientRow(client);
  taken = view.Take();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].kind, Kind::kListBox);
  EXPECT_EQ(taken[0].cells[2], "anna");
  EXPECT_EQ(taken[1].kind, Kind::kRefreshRow);
  EXPECT_EQ(taken[1].cells[2], "boris");
  // The Take above emptied the queue, so the list box update woke the reader a second time and the
  // refresh behind it did not.
  EXPECT_EQ(wakes, 2);
  EXPECT_TRUE(view.Take().empty());
}

// Many callers while a reader takes: every update arrives once, in each caller's order, and a
// non-empty queue always has a wake pending.
TEST(QueuedOperatorViewTest, NoUpdateIsLostUnderLoad) {
  constexpr int kThreads = 8;
  constexpr int kCalls = 5000;
  std::atomic<int> pending_wakes{0};
  QueuedOperatorView view([&] { ++pending_wakes; }, nullptr);
  view.SetVisible(true);
  std::atomic<int> running{kThreads};
  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t) {
    callers.emplace_back([&, t] {
      TClientItem client;
      client.ID = t;
      for (int i = 0; i < kCalls; ++i) {
        // The call's number comes back as cells[3], which lets the reader check each caller's
        // order.
        client.Project = i;
        view.UpdateListBox(0, client, false);
      }
      --running;
    });
  }
  std::vector<int> next(kThreads, 0);
  int received = 0;
  auto drain = [&] {
    if (pending_wakes.load() == 0) return;
    --pending_wakes;
    for (const ViewUpdate& update : view.Take()) {
      // A lost, doubled or swapped update of one caller breaks this count from 0 upwards.
      EXPECT_EQ(update.cells[3], std::to_string(next[update.client_id]++));
      ++received;
    }
  };
  while (running.load() > 0) drain();
  for (std::thread& caller : callers) caller.join();
  while (pending_wakes.load() > 0) drain();
  EXPECT_EQ(received, kThreads * kCalls);
  EXPECT_TRUE(view.Take().empty());
}

}  // namespace
}  // namespace grevik
