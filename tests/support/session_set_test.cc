#include "support/session_set.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace grevik {
namespace {

using namespace std::chrono_literals;

// Ends on another thread, as a connection on its strand does, unless told to hang; removes
// itself at the latest when it goes.
struct FakeSession : std::enable_shared_from_this<FakeSession> {
  SessionSet<FakeSession>* set = nullptr;
  bool hangs = false;
  int closes = 0;
  std::thread ender;

  void Close() {
    ++closes;
    if (!hangs) ender = std::thread([this] { set->Remove(this); });
  }
  ~FakeSession() {
    if (ender.joinable()) ender.join();
    set->Remove(this);
  }
};

std::shared_ptr<FakeSession> Started(SessionSet<FakeSession>& set, bool hangs = false) {
  auto session = std::make_shared<FakeSession>();
  session->set = &set;
  session->hangs = hangs;
  EXPECT_TRUE(set.Add(session));
  return session;
}

TEST(SessionSetTest, CloseAllEndsEverySessionAndRefusesNewOnesUntilReopened) {
  SessionSet<FakeSession> set;
  std::vector<std::shared_ptr<FakeSession>> sessions = {Started(set), Started(set)};
  auto gone = Started(set);
  gone.reset();  // held weakly: not kept alive, skipped when closing
  EXPECT_EQ(set.Live().size(), 2u);

  EXPECT_TRUE(set.CloseAll(std::nullopt));
  for (auto& session : sessions) EXPECT_EQ(session->closes, 1);
  EXPECT_TRUE(set.Live().empty());

  auto late = std::make_shared<FakeSession>();
  late->set = &set;
  EXPECT_FALSE(set.Add(late));
  set.Reopen();
  EXPECT_TRUE(set.Add(late));
  EXPECT_EQ(set.Live().size(), 1u);
}

TEST(SessionSetTest, BoundedCloseAllGivesUpOnASessionThatDoesNotEnd) {
  SessionSet<FakeSession> set;
  auto hanging = Started(set, true);
  EXPECT_FALSE(set.CloseAll(1ms));
  EXPECT_EQ(hanging->closes, 1);
  set.Remove(hanging.get());
  EXPECT_TRUE(set.CloseAll(0ms));
}

}  // namespace
}  // namespace grevik
