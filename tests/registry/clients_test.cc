/*
 * Drives a client registry through adding, touching and disconnecting, with fake connections in
 * place of sockets. The effects are read back from three places: the call list of the recording
 * view, the captured global log and the files in the environment's temporary folder. The test
 * thread holds the registry lock from the start, so a test that asks who holds the lock has to
 * release it first. Disconnecting is the longest path: cleanups, removal from view and registry,
 * closing, export, and the log lines in between.
 */
#include "registry/clients.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "protocol/fake_connection.h"
#include "protocol/lock_probe.h"
#include "protocol/traffic_log.h"
#include "registry/registry_env.h"
#include "testing/capture_log.h"

namespace grevik {
namespace {

using ::testing::ElementsAre;

// Members are destroyed in reverse order, so the registry goes first, while the connections, view,
// log and server state that it refers to still exist. Keep clients_ last.
class ClientsTest : public ::testing::Test {
 protected:
  ClientsTest() {
    log_.SetDebugLevel(1);
    // Tests compare the log as a whole text, so anything captured before the test body must be
    // dropped here.
    log_.Clear();
  }

  RegistryEnv env_;
  CaptureLog log_{CaptureLog::Install::kAsGlobal};
  RecordingView view_;
  FakeConnection a_, b_, c_, d_;  // outlive the records
  TClients clients_{env_.state, view_};
};

TEST_F(ClientsTest, IdentifiersGrowAndAreNeverReused) {
  FakeConnection &a = a_, &b = b_, &c = c_, &d = d_;
  EXPECT_EQ(clients_.Add(&a).ID, 1);
  EXPECT_EQ(clients_.Add(&b).ID, 2);
  EXPECT_EQ(clients_.Add(&c).ID, 3);
  // Removing the middle record moves later ones down: c goes from index 2 to 1, and d lands at 2.
  // The next identifier is still 4, because it comes from the counter and not from the number of
  // records.
  clients_.DisconnectClient(&b, false);
  EXPECT_EQ(clients_.Add(&d).ID, 4);
  EXPECT_EQ(clients_.ClientCounter(), 4);

  EXPECT_EQ(clients_.IndexOfConnection(&a), 0);
  EXPECT_EQ(clients_.IndexOfConnection(&c), 1);
  EXPECT_EQ(clients_.IndexOfConnection(&d), 2);
  EXPECT_EQ(clients_.IndexOfConnection(&b), -1);
  EXPECT_EQ(clients_.IndexOfID(4), 2);
  EXPECT_EQ(clients_.IndexOfID(2), -1);
  // Both ends of the range are tried: 0 lies below the first identifier and 5 above the counter's
  // 4.
  EXPECT_EQ(clients_.IndexOfID(0), -1);
  EXPECT_EQ(clients_.IndexOfID(5), -1);
  EXPECT_EQ(clients_.ClientOfConnection(&c), &clients_.Item(1));
  EXPECT_EQ(clients_.ClientOfConnection(&b), nullptr);
}

TEST_F(ClientsTest, AddStampsRegistrationAndBindsTheTrafficFile) {
  FakeConnection& connection = a_;
  TClientItem& client = clients_.Add(&connection);
  EXPECT_GT(client.RegTime, 0);
  EXPECT_EQ(client.LastTime, 0);
  EXPECT_EQ(client.connection, &connection);
  ASSERT_NE(client.traffic, nullptr);
}

TEST_F(ClientsTest, TouchClientSetsLastTimeAndRefreshesTheRow) {
  FakeConnection &registered = a_, &unregistered = b_;
  TClientItem& client = clients_.Add(&registered);
  // A connection without a record is ignored, and not even a view call is made.
  clients_.TouchClient(&unregistered);
  EXPECT_TRUE(view_.calls.empty());
  clients_.TouchClient(&registered);
  EXPECT_GT(client.LastTime, 0);
  EXPECT_THAT(view_.calls, ElementsAre("row 1"));
}

TEST_F(ClientsTest, DisconnectRunsCleanupsRemovesTheRecordAndClosesOnce) {
  FakeConnection& connection = a_;
  TClientItem& client = clients_.Add(&connection);
  client.Login = "anna";
  client.CompName = "RECEPTION-2";
  std::vector<std::string> cleaned;
  // The cleanups get the record while it is still whole, so they can read its ID. They run in the
  // order in which they were added.
  clients_.AddCleanup([&](TClientItem& c) { cleaned.push_back("locks " + std::to_string(c.ID)); });
  clients_.AddCleanup([&](TClientItem& c) { cleaned.push_back("subs " + std::to_string(c.ID)); });

  clients_.DisconnectClient(&connection, false);
  EXPECT_THAT(cleaned, ElementsAre("locks 1", "subs 1"));
  EXPECT_THAT(view_.calls, ElementsAre("remove 1", "status"));
  EXPECT_EQ(clients_.Count(), 0);
  EXPECT_EQ(connection.close_count, 1);
  // Connected=True shows that this line is written before the connection is closed, and
  // Clients.Count=0 that the export runs after the record has gone. The line with login and
  // computer name needs a record, so the second run lacks it.
  EXPECT_EQ(log_.Text(),
            "> ***** DISCONNECT DisconnectClient NeedLock=False***** \r\n"
            "> DISCONECT\r\n"
            "> ***** DISCONNECT ***** <anna(RECEPTION-2)>\r\n"
            "> ***** DisconnectClient aThread.Connection.Connected=True***** \r\n"
            "> >>>>> START : ExportConnectList\r\n"
            "> CONNECT_LIST= Clients.Count=0 \r\n"
            "> STOP : ExportConnectList\r\n"
            "> ***** EXIT DISCONNECT DisconnectClient NeedLock=False***** \r\n");

  // The second run finds no record: log lines, status bar and export only.
  log_.Clear();
  view_.calls.clear();
  // env_ still holds the registry lock on this thread, so NeedLock=true takes it a second time
  // here. That works only while the lock is re-entrant.
  clients_.DisconnectClient(&connection, true);
  EXPECT_EQ(cleaned.size(), 2u);
  EXPECT_THAT(view_.calls, ElementsAre("status"));
  EXPECT_EQ(connection.close_count, 1);
  EXPECT_EQ(log_.Text(),
            "> ***** DISCONNECT DisconnectClient NeedLock=True***** \r\n"
            "> DISCONECT\r\n"
            "> ***** DisconnectClient aThread.Connection.Connected=False***** \r\n"
            "> >>>>> START : ExportConnectList\r\n"
            "> CONNECT_LIST= Clients.Count=0 \r\n"
            "> STOP : ExportConnectList\r\n"
            "> ***** EXIT DISCONNECT DisconnectClient NeedLock=True***** \r\n");
}

TEST_F(ClientsTest, NeedLockHoldsRegistryLockOnlyInside) {
  FakeConnection& connection = a_;
  clients_.Add(&connection);
  // Without this the lock would be held before, during and after the call, and the probe could not
  // tell what DisconnectClient does.
  env_.ReleaseRegistryLock();  // DisconnectClient takes it itself here
  bool held_inside = false;
  clients_.AddCleanup(
      [&](TClientItem&) { held_inside = RegistryLockHeldElsewhere(env_.state.registry_lock); });
  clients_.DisconnectClient(&connection, true);
  EXPECT_TRUE(held_inside);
  EXPECT_FALSE(RegistryLockHeldElsewhere(env_.state.registry_lock));
}

TEST_F(ClientsTest, FailingCleanupIsLoggedAndTheRecordStillGoes) {
  FakeConnection& connection = a_;
  clients_.Add(&connection);
  env_.ReleaseRegistryLock();  // DisconnectClient takes it itself here
  bool later_ran = false;
  // The throwing cleanup is added first, so later_ran proves that the remaining ones still run
  // after a failure.
  clients_.AddCleanup([](TClientItem&) { throw std::runtime_error("boom"); });
  clients_.AddCleanup([&](TClientItem&) { later_ran = true; });

  clients_.DisconnectClient(&connection, true);
  EXPECT_TRUE(later_ran);
  EXPECT_EQ(clients_.Count(), 0);
  EXPECT_EQ(connection.close_count, 1);
  EXPECT_FALSE(RegistryLockHeldElsewhere(env_.state.registry_lock));
  const std::string text = log_.Text();
  // find gives npos, the largest size_t, for a missing text. Both positions are therefore asserted
  // before they are compared. The order itself is part of the expectation: the error line follows
  // the EXIT line.
  const size_t exit = text.find("***** EXIT DISCONNECT DisconnectClient NeedLock=True");
  const size_t error = text.find("DisconnectClient EXCEPTION:: E.Message=boom\r\n");
  ASSERT_NE(exit, std::string::npos);
  ASSERT_NE(error, std::string::npos);
  EXPECT_LT(exit, error);
}

TEST_F(ClientsTest, TrafficStopsWithTheRecord) {
  FakeConnection& connection = a_;
  // The name and the identifier 1 make up the file name PC0001.log read below, so the name is set
  // before the first write.
  clients_.Add(&connection).CompName = "PC";
  env_.state.traffic.Write(connection, " IN=PING");
  clients_.DisconnectClient(&connection, false);
  // The connection object is still alive, only its record is gone. The write must be dropped
  // without bringing the file back into use.
  env_.state.traffic.Write(connection, " IN=LATE");
  const std::string text = env_.ReadFile("LOGS/PC0001.log");
  EXPECT_NE(text.find(" IN=PING\r\n"), std::string::npos);
  EXPECT_EQ(text.find("LATE"), std::string::npos);
}

}  // namespace
}  // namespace grevik
