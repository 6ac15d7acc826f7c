#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "protocol/fake_connection.h"
#include "protocol/lock_probe.h"
#include "registry/access_list_watch.h"
#include "registry/black_list_check.h"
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
  // Writes the lists and puts them in force.
  void Lists(const std::string& white, const std::string& black) {
    WriteLists(white, black);
    env_.state.access_lists.Refresh();
  }
  void WriteLists(const std::string& white, const std::string& black) {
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
  // The same answers from a few entries and from a long list: the cases' entries go in the
  // middle of entries that hit none of them.
  std::string before, after;
  for (int i = 0; i < 20000; ++i) {
    std::string& half = i % 2 ? after : before;
    half += "WS-" + std::to_string(i) + "=1\r\n";
    half += "172." + std::to_string(16 + i % 8) + "." + std::to_string(i / 256 % 256 + 1) + "." +
            std::to_string(i % 256 + 1) + "=1\r\n";
    half += "10." + std::to_string(i % 200 + 1) + ".0.0=1\r\n";
  }
  for (const Case& c : cases) {
    for (const std::string& entries : {c.entries, before + c.entries + after}) {
      WriteLists("", entries);
      EXPECT_EQ(IsInAccessList("PellaroBlackList", c.peer_ip, c.comp_name, env_.Path("grevik.ini")),
                c.listed)
          << c.entries << " / " << c.peer_ip << " / " << c.comp_name << " / " << entries.size();
    }
  }
}

// The lists come from the profile reading of a section; only when that has no lines at all
// does the whole-file reading count.
TEST_F(AccessListTest, SectionsAreReadAsTheSettingsReaderReadsThem) {
  const std::string file = env_.Path("grevik.ini");
  env_.WriteSettings("\xEF\xBB\xBF[pellaroblacklist]\r\nPC=\"1\"\r\n");
  EXPECT_TRUE(IsInAccessList("PellaroBlackList", "", "PC", file));
  env_.WriteSettings("[PellaroBlackList] ; note\r\nPC=1\r\n[PellaroBlackList]\r\nLATER=1\r\n");
  EXPECT_TRUE(IsInAccessList("PellaroBlackList", "", "PC", file));
  EXPECT_FALSE(IsInAccessList("PellaroBlackList", "", "LATER", file));
  // "[x]y" opens a section only for the profile reader, which finds no lines below the list's
  // header; the whole-file reader then reads both lines as the list's.
  env_.WriteSettings("[PellaroBlackList]\r\n[x]y\r\nPC=\"1\"\r\nOTHER=1\r\n");
  EXPECT_FALSE(IsInAccessList("PellaroBlackList", "", "PC", file));
  EXPECT_TRUE(IsInAccessList("PellaroBlackList", "", "OTHER", file));
  env_.WriteSettings("[PellaroBlackList]\nPC=1");  // no line end at the end
  EXPECT_TRUE(IsInAccessList("PellaroBlackList", "", "PC", file));
}

TEST_F(AccessListTest, WhiteListWinsAndMissingListsBlockNobody) {
  FakeConnection connection;
  connection.peer_ip = "192.168.1.77";
  TClientItem client;
  client.connection = &connection;
  client.CompName = "PC";

  env_.WriteSettings("");
  EXPECT_FALSE(IsClientBlackListed(client, *env_.state.access_lists.Read()));
  Lists("", "192.168.1.0=1\r\n");
  EXPECT_TRUE(IsClientBlackListed(client, *env_.state.access_lists.Read()));
  Lists("pc=1\r\n", "192.168.1.0=1\r\n");
  EXPECT_FALSE(IsClientBlackListed(client, *env_.state.access_lists.Read()));
  Lists("pc=0\r\n", "192.168.1.0=1\r\n");
  EXPECT_TRUE(IsClientBlackListed(client, *env_.state.access_lists.Read()));
}

// An edit is read off the command thread: the lists in force stay as they were until the new
// ones replace them, and the first check after that sees the new ones.
TEST_F(AccessListTest, EditCountsFromTheFirstCheckAfterTheSwap) {
  TClientItem client;
  client.CompName = "PC";
  Lists("", "");
  const std::shared_ptr<const AccessLists> before = env_.state.access_lists.Read();
  WriteLists("", "PC=1\r\n");
  EXPECT_FALSE(IsClientBlackListed(client, *env_.state.access_lists.Read()));
  env_.state.access_lists.Refresh();
  EXPECT_TRUE(IsClientBlackListed(client, *env_.state.access_lists.Read()));
  // A check that took the lists before the swap keeps them whole.
  EXPECT_FALSE(IsClientBlackListed(client, *before));
  Lists("", "");
  EXPECT_FALSE(IsClientBlackListed(client, *env_.state.access_lists.Read()));
}

TEST_F(AccessListTest, WatchPutsAnEditInForce) {
  Lists("", "");
  TClientItem client;
  client.CompName = "PC";
  AccessListWatch watch{env_.state.access_lists};
  WriteLists("", "PC=1\r\n");
  watch.Start();  // reads the lists before it returns
  EXPECT_TRUE(IsClientBlackListed(client, *env_.state.access_lists.Read()));
  WriteLists("", "");
  for (int i = 0; i < 500 && IsClientBlackListed(client, *env_.state.access_lists.Read()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(IsClientBlackListed(client, *env_.state.access_lists.Read()));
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
  TClients clients_{env_.state, view_};
};

TEST_F(CheckThreadTest, PassesUntilTheClientIsRegistered) {
  Lists("", "0.0.0.0=1\r\n");
  EXPECT_TRUE(CheckThread(clients_, connection_, true, *env_.state.access_lists.Read()));
  EXPECT_EQ(log_.Text(),
            "> >>>>> START : CheckThread AThread: Host=10.0.0.7, Port=4100, NeedLock=True\r\n"
            "> >>>>> START : CheckBlackList AThread: Host=10.0.0.7, Port=4100\r\n"
            "> >>>>> STOP : CheckThread AThread: Host=10.0.0.7, Port=4100, NeedLock=True\r\n");
  EXPECT_TRUE(connection_.connected);
}

TEST_F(CheckThreadTest, BlackListedClientIsDisconnected) {
  clients_.Add(&connection_).CompName = "Reception-2";
  Lists("", "");
  EXPECT_TRUE(CheckThread(clients_, connection_, false, *env_.state.access_lists.Read()));
  EXPECT_EQ(clients_.Count(), 1);

  Lists("", "RECEPTION-2=1\r\n");
  EXPECT_EQ(
      GetInt(ClientRecordText(clients_.Item(0), *env_.state.access_lists.Read()), "BLACKLIST", 0),
      1);
  env_.ReleaseRegistryLock();  // the check takes it itself here
  bool locked_while_disconnecting = false;
  clients_.AddCleanup([&](TClientItem&) {
    locked_while_disconnecting = RegistryLockHeldElsewhere(env_.state.registry_lock);
  });
  log_.Clear();
  EXPECT_FALSE(CheckThread(clients_, connection_, true, *env_.state.access_lists.Read()));
  EXPECT_TRUE(locked_while_disconnecting);
  EXPECT_FALSE(RegistryLockHeldElsewhere(env_.state.registry_lock));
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
