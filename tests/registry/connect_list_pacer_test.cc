/*
 * Checks when a connection list export runs at once and when it is put off, using a log that makes
 * each export slow. Requests go through the registry, which owns the pacer, and finished exports
 * are counted by their STOP lines. The scheduler given to the pacer only notes that it was called,
 * so a due export runs when the test calls RunDue itself.
 */
#include "registry/connect_list_pacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "protocol/fake_connection.h"
#include "registry/clients.h"
#include "registry/registry_env.h"
#include "testing/capture_log.h"

namespace grevik {
namespace {

// A log that makes every export slow (its START line takes 20 ms), so that pacing would set in
// wherever the client count allows it.
class SlowExportLog : public CaptureLog {
 public:
  SlowExportLog() : CaptureLog(Install::kAsGlobal) {}

 protected:
  void WriteText(std::string_view text) override {
    if (text.find("START : ExportConnectList") != std::string_view::npos) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    CaptureLog::WriteText(text);
  }
};

class ConnectListPacerTest : public ::testing::Test {
 protected:
  // Adding a record directly does not export the list, so the counts in the tests come from the
  // explicit requests alone.
  void Register(int count) {
    for (int i = 0; i < count; ++i) {
      connections_.push_back(std::make_unique<FakeConnection>());
      clients_.Add(connections_.back().get());
    }
  }
  int Exports() { return CountOf(log_.Text(), "STOP : ExportConnectList"); }

  RegistryEnv env_;  // no connection list file
  NullOperatorView view_;
  std::vector<std::unique_ptr<FakeConnection>> connections_;
  TClients clients_{env_.state, view_};
  SlowExportLog log_;
  int scheduled_ = 0;
  ConnectListPacer& pacer_ = clients_.connect_list_pacer();
};

TEST_F(ConnectListPacerTest, SlowExportsOfUpToAThousandClientsAreNeverPaced) {
  pacer_.SetScheduler([this](auto) { ++scheduled_; });
  // The limit itself still counts as unpaced; the next test registers one client more to cross it.
  Register(ConnectListPacer::kUnpacedClients);
  for (int i = 0; i < 3; ++i) clients_.RequestConnectListExport();
  EXPECT_EQ(Exports(), 3);
  EXPECT_EQ(scheduled_, 0);
}

TEST_F(ConnectListPacerTest, BeyondAThousandASlowExportLeavesTheNextOneDue) {
  std::chrono::steady_clock::duration delay{};
  pacer_.SetScheduler([&](auto d) {
    ++scheduled_;
    delay = d;
  });
  Register(ConnectListPacer::kUnpacedClients + 1);
  clients_.RequestConnectListExport();
  // The first request exports at once. This one comes too soon after a slow export, so it is left
  // due and the scheduler is called once with the delay.
  clients_.RequestConnectListExport();
  clients_.RequestConnectListExport();  // joins the one due
  EXPECT_EQ(Exports(), 1);
  EXPECT_EQ(scheduled_, 1);
  EXPECT_GT(delay, std::chrono::milliseconds(0));
  // Stands in for the scheduled callback. The first call runs the due export and clears it, so the
  // total is 1 + 1 = 2 and the second call adds nothing.
  pacer_.RunDue(clients_);
  pacer_.RunDue(clients_);  // nothing due any more
  EXPECT_EQ(Exports(), 2);
}

}  // namespace
}  // namespace grevik
