#include "server/maintenance_cycle.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "protocol/fake_connection.h"
#include "protocol/lock_probe.h"
#include "registry/registry_env.h"
#include "testing/capture_log.h"

namespace grevik {
namespace {

// TDateTime counts days, so a second is 1/86400 and adding 1 moves the clock by a whole day.
constexpr double kSecond = 1.0 / 86400;
constexpr char kNoExport[] = "[general]\r\nConnectListFile=\r\n";

// Records "index:ID" for every UpdateListBox call; can be told to fail there.
class ListBoxView : public RecordingView {
 public:
  void UpdateListBox(int index, const TClientItem& client, bool is_list_index) override {
    if (fail) throw std::runtime_error("row failed");
    EXPECT_FALSE(is_list_index);
    rows.push_back(std::to_string(index) + ":" + std::to_string(client.ID));
  }
  std::vector<std::string> rows;
  bool fail = false;
};

// A connection whose probe itself fails.
class FailingProbe : public FakeConnection {
 public:
  bool PeerHasClosed() override { throw std::runtime_error("socket error"); }
};

class UpdateClientsTest : public ::testing::Test {
 protected:
  UpdateClientsTest() {
    log_.SetDebugLevel(1);
    // Ties the two registries together: disconnecting a client also removes its locks. Without
    // this the timed-out client's lock would stay behind.
    RemoveLocksOnDisconnect(clients_, locks_);
    EncodeDateTime(2024, 3, 5, 14, 7, 9, 0, &now_);
  }

  // A last_alive of 0 registers a client that has sent no keep-alive. The returned reference stays
  // valid while connections_ grows, because the vector moves the pointers and not the connections.
  template <typename Conn = FakeConnection>
  Conn& Register(int project = 0, int module = 0, TDateTime last_alive = 0) {
    auto connection = std::make_unique<Conn>();
    Conn& result = *connection;
    connections_.push_back(std::move(connection));
    TClientItem& client = clients_.Add(&result);
    client.Project = project;
    client.Module = module;
    client.LastAliveTime = last_alive;
    client.FirstAliveTime = last_alive;
    return result;
  }
  // Gives null once the client has been dropped. Tests look it up again after a cycle, since a
  // pointer taken earlier may refer to a removed record.
  TClientItem* Client(const Connection& connection) {
    return clients_.ClientOfConnection(&connection);
  }
  TLockItem& Lock(const Connection& owner, bool auto_delete = false, int64_t reg_counter = 0) {
    return locks_.AddLock([&](TLockItem& lock) {
      lock.Client = Client(owner);
      lock.AutoDelete = auto_delete;
      lock.RegCounter = reg_counter;
    });
  }

  void Cycle(int keep_alive_timeout, bool graceful = false, bool need_lock = false) {
    // A new object for every call, so what one cycle leaves for the next, such as a started
    // keep-alive clock, has to be in the client records.
    MaintenanceCycle cycle(clients_, locks_, keep_alive_timeout, graceful, [this] { return now_; });
    cycle.UpdateClients(need_lock);
  }

  // The cycle's own log lines, without the disconnect's.
  std::vector<std::string> CycleLines() {
    std::vector<std::string> lines;
    std::istringstream text(log_.Text());
    // getline removes the \n but not the \r before it, which is why the expected lines end in \r.
    for (std::string line; std::getline(text, line);) {
      if (line.find("UpdateClients") != std::string::npos ||
          line.find("not CheckForGracefulDisconnect") != std::string::npos ||
          line.find("is not alive") != std::string::npos) {
        lines.push_back(line);
      }
    }
    return lines;
  }

  RegistryEnv env_{kNoExport};
  CaptureLog log_{CaptureLog::Install::kAsGlobal};
  ListBoxView view_;
  std::vector<std::unique_ptr<FakeConnection>> connections_;  // outlive the registry
  TClients clients_{env_.state, view_};
  TLocks locks_{env_.state};
  TDateTime now_ = 0;
};

TEST_F(UpdateClientsTest, DropsAClientSilentLongerThanTheTimeOut) {
  // One second either side of the 30-second limit. The exact limit is avoided, as fractions of a
  // day are rounded.
  FakeConnection& silent = Register(3, 2, now_ - 31 * kSecond);
  FakeConnection& alive = Register(3, 2, now_ - 29 * kSecond);
  Lock(silent);
  const int32_t kept_lock = Lock(alive).ID;

  Cycle(30);

  EXPECT_EQ(Client(silent), nullptr);
  EXPECT_EQ(silent.close_count, 1);
  ASSERT_NE(Client(alive), nullptr);
  EXPECT_FALSE(alive.close_count);
  ASSERT_EQ(locks_.Count(), 1);  // the disconnect's cleanup took the silent client's lock
  EXPECT_NE(locks_.FindByID(kept_lock), nullptr);
  EXPECT_EQ(CountOf(log_.Text(), "***** is not alive *****"), 1);
}

TEST_F(UpdateClientsTest, NeverTimesOutAClientWithoutKeepAlive) {
  // Alive times of 0 mean that no keep-alive was seen, not that the last one is very old. The
  // second cycle, a day later, shows that the first didn't start the clock.
  FakeConnection& quiet = Register(3, 2);
  Cycle(30);
  now_ += 1;
  Cycle(30);
  ASSERT_NE(Client(quiet), nullptr);
  EXPECT_EQ(Client(quiet)->FirstAliveTime, 0);
  EXPECT_EQ(Client(quiet)->LastAliveTime, 0);
}

TEST_F(UpdateClientsTest, TimeOutZeroSwitchesTheKeepAliveTestOff) {
  env_.WriteSettings(std::string(kNoExport) + "[AlwaysNeedKeepAlive]\r\n3.2=1\r\n");
  FakeConnection& stale = Register(3, 2, now_ - 1);
  // With a time-out above 0 the cycle would start this client's clock, as its module is listed.
  // Zero switches that off too, not just the dropping.
  FakeConnection& listed = Register(3, 2);
  Cycle(0);
  EXPECT_NE(Client(stale), nullptr);
  ASSERT_NE(Client(listed), nullptr);
  EXPECT_EQ(Client(listed)->FirstAliveTime, 0);
}

TEST_F(UpdateClientsTest, AlwaysNeedKeepAliveStartsTheClockOfListedModulesOnly) {
  // The key is project.module, and Module is a bit mask in which module n is bit n - 1: 2 | 4
  // stands for modules 2 and 3. One listed module is enough. The entry 3.4=0 doesn't count as
  // listed, so the client with bit 8 is left alone.
  env_.WriteSettings(std::string(kNoExport) + "[AlwaysNeedKeepAlive]\r\n3.2=1\r\n3.4=0\r\n");
  FakeConnection& listed = Register(3, 2 | 4);             // modules 2 and 3
  FakeConnection& other_modules = Register(3, 1 | 4 | 8);  // 1, 3 and 4
  FakeConnection& other_project = Register(4, 2);
  const TDateTime start = now_;

  Cycle(30);
  ASSERT_NE(Client(listed), nullptr);
  EXPECT_EQ(Client(listed)->FirstAliveTime, start);
  EXPECT_EQ(Client(listed)->LastAliveTime, start);
  for (const FakeConnection* connection : {&other_modules, &other_project}) {
    EXPECT_EQ(Client(*connection)->FirstAliveTime, 0);
    EXPECT_EQ(Client(*connection)->LastAliveTime, 0);
  }

  now_ = start + 29 * kSecond;
  Cycle(30);
  ASSERT_NE(Client(listed), nullptr);
  EXPECT_EQ(Client(listed)->FirstAliveTime, start);  // a started clock is not restarted

  // The clock still counts from start, so 31 seconds have passed and the client goes. Had the
  // cycle at 29 seconds restarted it, only 2 would have passed and the client would stay.
  now_ = start + 31 * kSecond;
  Cycle(30);
  EXPECT_EQ(Client(listed), nullptr);
  EXPECT_NE(Client(other_modules), nullptr);
  EXPECT_NE(Client(other_project), nullptr);
}

TEST_F(UpdateClientsTest, GracefulProbeDropsClosedPeersOnlyWhenSwitchedOn) {
  for (bool graceful : {false, true}) {
    SCOPED_TRACE(graceful);
    // Adjacent closed peers at the end check that removal while walking back skips none.
    FakeConnection& open = Register();
    FakeConnection& closed = Register();
    // A probe that throws is treated like a closed peer: the client is dropped, and the exception
    // doesn't leave the cycle.
    FakeConnection& failing = Register<FailingProbe>();
    FakeConnection& closed_last = Register();
    closed.peer_closed = true;
    closed_last.peer_closed = true;
    log_.Clear();

    Cycle(0, graceful);

    EXPECT_NE(Client(open), nullptr);
    for (const FakeConnection* gone : {&closed, &failing, &closed_last}) {
      EXPECT_EQ(Client(*gone) == nullptr, graceful);
      EXPECT_EQ(gone->close_count, graceful ? 1 : 0);
    }
    EXPECT_EQ(CountOf(log_.Text(), "***** not CheckForGracefulDisconnect *****"), graceful ? 3 : 0);
    // Empties the registry for the second round. connections_ keeps its old entries, so this also
    // calls DisconnectClient for connections whose client is already gone.
    for (auto& connection : connections_) clients_.DisconnectClient(connection.get(), true);
  }
}

TEST_F(UpdateClientsTest, LogsEveryStepWithTheCountOfThatMoment) {
  // The clients get the IDs 1 to 4. The probe drops 2, leaving three, and the time-out drops 3,
  // leaving two.
  Register();
  FakeConnection& closed = Register();
  Register(0, 0, now_ - 31 * kSecond);
  Register();
  closed.peer_closed = true;

  Cycle(30, true);

  EXPECT_EQ(CycleLines(),
            (std::vector<std::string>{
                "> ***** UpdateClients CALL. NeedLock=False***** \r",
                "> >>>>> UpdateClients Step1 (CheckForGracefulDisconnect=True): Clients.Count=4\r",
                "> ***** not CheckForGracefulDisconnect *****\r",
                "> >>>>> UpdateClients Step2 (KeepAliveTimeOut=30): Clients.Count=3\r",
                "> ***** is not alive *****\r",
                "> >>>>> UpdateClients Step3 (UpdateLocks)\r",
                "> >>>>> UpdateClients Step4 (UpdateListBox ALL): Clients.Count=2\r",
                "> >>>>> UpdateClients Step5 (ExportConnectList): Clients.Count=2\r",
                "> ***** UpdateClients EXIT. NeedLock=False***** \r",
            }));
  // The rows are updated from the last to the first. Client 4 now sits at index 1, because the two
  // before it were removed.
  EXPECT_EQ(view_.rows, (std::vector<std::string>{"1:4", "0:1"}));
}

TEST_F(UpdateClientsTest, WritesExitAndReleasesTheLockWhenAStepFails) {
  Register();
  env_.ReleaseRegistryLock();  // the cycle takes it itself here
  view_.fail = true;

  EXPECT_THROW(Cycle(0, false, true), std::runtime_error);

  const std::vector<std::string> lines = CycleLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "> ***** UpdateClients EXIT. NeedLock=True***** \r");
  EXPECT_EQ(CountOf(log_.Text(), "Step5"), 0);
  EXPECT_FALSE(RegistryLockHeldElsewhere(env_.state.registry_lock));
}

TEST_F(UpdateClientsTest, ExpiresIdleAutoDeleteLocks) {
  FakeConnection& owner = Register();
  // The counter minus its ticks per second is the reading of one second ago. Both locks get the
  // same age, so AutoDelete alone decides which one expires.
  const int64_t a_second_ago = HighResCounter() - HighResFrequency();
  const int32_t expiring = Lock(owner, true, a_second_ago).ID;
  const int32_t lasting = Lock(owner, false, a_second_ago).ID;

  Cycle(0);

  EXPECT_EQ(locks_.FindByID(expiring), nullptr);
  EXPECT_NE(locks_.FindByID(lasting), nullptr);
}

TEST_F(UpdateClientsTest, ExportsTheConnectionList) {
  env_.WriteSettings("[general]\r\nConnectListFile=" + env_.Path("ConnectList.txt") + "\r\n");
  Register();
  Cycle(0);
  // The export is the last step, after the drops, so its count covers the clients that remain.
  EXPECT_NE(env_.ReadFile("ConnectList.txt").find("Clients.Count=1"), std::string::npos);
}

}  // namespace
}  // namespace grevik
