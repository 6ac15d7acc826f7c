#include "registry/access_list.h"

#include <gtest/gtest.h>

#include "protocol/fake_connection.h"
#include "protocol/lock_probe.h"
#include "registry/client_text.h"
#include "registry/clients.h"
#include "registry/registry_env.h"
#include "support/ansi.h"
#include "support/param_text.h"
#include "testing/capture_log.h"

namespace grevik {
namespace {

class AccessListTest : public ::testing::Test {
 protected:
  void Lists(const std::string& white, const std::string& black) {
    env_.WriteSettings("[general]\r\nConnectListFile=\r\n[PellaroWhiteList]\r\n" + white +
                       "[PellaroBlackList]\r\n" + black);
  }

  RegistryEnv env_;
};

TEST_F(AccessListTest, EntriesMatchNamesAddressesAndPatterns) {
  struct Case {
    std::string entries;
    std::string peer_ip;
    std::string comp_name;
    bool listed;
  };
  const Case cases[] = {
      {"RECEPTION-2=1\r\n", "10.0.0.1", "RECEPTION-2", true},
      {"reception-2=1\r\n", "10.0.0.1", "Reception-2", true},
      {Cp1251FromUtf8("ресепшн=1\r\n"), "", Cp1251FromUtf8("РЕСЕПШН"), true},
      {"192.168.1.17=1\r\n", "192.168.1.17", "PC", true},
      {"192.168.1.0=1\r\n", "192.168.1.77", "PC", true},
      {"192.168.1.0=1\r\n", "192.168.2.77", "PC", false},
      {"192.168.0.0=1\r\n", "192.168.5.9", "PC", true},
      {"0.0.0.0=1\r\n", "8.8.4.4", "PC", true},
      {"0.0.0.0=1\r\n", "", "PC", false},
      {"0.0.0.0=1\r\n", "not-an-address", "PC", false},
      {"0.0.0.0=1\r\n", "255.255.255.255", "PC", false},
      {"255.255.255.255=1\r\n", "255.255.255.255", "PC", true},
      {"10.0.0.0=1\r\n", "10.5", "PC", true},  // 10.5 is 10.0.0.5
      {"0x0A.0.0.0=1\r\n", "10.1.2.3", "PC", true},
      {"PC=0\r\n", "", "PC", false},
      {"PC=01\r\n", "", "PC", false},
      {"PC=yes\r\n", "", "PC", false},
      {"PC=\r\n", "", "PC", false},
      {"PC= 1 \r\n", "", "PC", true},
      {" PC =1\r\n", "", "PC", true},
      {"PC=1\r\n", "", " PC", false},  // the client's name is not trimmed
      {"OTHER=1\r\nPC=0\r\n10.0.0.0=1\r\nLAST=0\r\n", "10.9.9.9", "PC", true},
      {"", "10.0.0.1", "PC", false},
  };
  for (const Case& c : cases) {
    Lists("", c.entries);
    EXPECT_EQ(IsInAccessList("PellaroBlackList", c.peer_ip, c.comp_name), c.listed)
        << c.entries << " / " << c.peer_ip << " / " << c.comp_name;
  }
}

TEST_F(AccessListTest, WhiteListWinsAndMissingListsBlockNobody) {
  FakeConnection connection;
  connection.peer_ip = "192.168.1.77";
  TClientItem client;
  client.connection = &connection;
  client.CompName = "PC";

  env_.WriteSettings("");
  EXPECT_FALSE(IsClientBlackListed(client, *ReadAccessLists()));
  Lists("", "192.168.1.0=1\r\n");
  EXPECT_TRUE(IsClientBlackListed(client, *ReadAccessLists()));
  Lists("pc=1\r\n", "192.168.1.0=1\r\n");
  EXPECT_FALSE(IsClientBlackListed(client, *ReadAccessLists()));
  Lists("pc=0\r\n", "192.168.1.0=1\r\n");
  EXPECT_TRUE(IsClientBlackListed(client, *ReadAccessLists()));
}

TEST_F(AccessListTest, EditCountsFromTheNextCheck) {
  TClientItem client;
  client.CompName = "PC";
  Lists("", "");
  EXPECT_FALSE(IsClientBlackListed(client, *ReadAccessLists()));
  Lists("", "PC=1\r\n");
  EXPECT_TRUE(IsClientBlackListed(client, *ReadAccessLists()));
  Lists("", "");
  EXPECT_FALSE(IsClientBlackListed(client, *ReadAccessLists()));
}

class CheckThreadTest : public AccessListTest {
 protected:
  CheckThreadTest() {
    log_.SetDebugLevel(1);
    log_.Clear();
    connection_.peer_ip = "10.0.0.7";
    connection_.peer_port = 4100;
  }

  CaptureLog log_{CaptureLog::Install::kAsGlobal};
  FakeConnection connection_;  // outlives the record
  NullOperatorView view_;
  TClients clients_{view_};
};

TEST_F(CheckThreadTest, PassesUntilTheClientIsRegistered) {
  Lists("", "0.0.0.0=1\r\n");
  EXPECT_TRUE(CheckThread(clients_, connection_, true, *ReadAccessLists()));
  EXPECT_EQ(log_.Text(),
            "> >>>>> START : CheckThread AThread: Host=10.0.0.7, Port=4100, NeedLock=True\r\n"
            "> >>>>> START : CheckBlackList AThread: Host=10.0.0.7, Port=4100\r\n"
            "> >>>>> STOP : CheckThread AThread: Host=10.0.0.7, Port=4100, NeedLock=True\r\n");
  EXPECT_TRUE(connection_.connected);
}

TEST_F(CheckThreadTest, BlackListedClientIsDisconnected) {
  clients_.Add(&connection_).CompName = "Reception-2";
  Lists("", "");
  EXPECT_TRUE(CheckThread(clients_, connection_, false, *ReadAccessLists()));
  EXPECT_EQ(clients_.Count(), 1);

  Lists("", "RECEPTION-2=1\r\n");
  EXPECT_EQ(GetInt(ClientRecordText(clients_.Item(0)), "BLACKLIST", 0), 1);
  bool locked_while_disconnecting = false;
  clients_.AddCleanup(
      [&](TClientItem&) { locked_while_disconnecting = RegistryLockHeldElsewhere(); });
  log_.Clear();
  EXPECT_FALSE(CheckThread(clients_, connection_, true, *ReadAccessLists()));
  EXPECT_TRUE(locked_while_disconnecting);
  EXPECT_FALSE(RegistryLockHeldElsewhere());
  EXPECT_EQ(clients_.Count(), 0);
  EXPECT_FALSE(connection_.connected);
  const std::string text = log_.Text();
  const size_t refusal = text.find(">>>>> Disconnect while client 10.0.0.7 in blacklist\r\n");
  const size_t disconnect = text.find("***** DISCONNECT DisconnectClient NeedLock=False");
  const size_t stop = text.find(">>>>> STOP : CheckThread AThread: Host=10.0.0.7, Port=4100");
  ASSERT_NE(refusal, std::string::npos);
  EXPECT_LT(refusal, disconnect);
  EXPECT_LT(disconnect, stop);
}

}  // namespace
}  // namespace grevik
