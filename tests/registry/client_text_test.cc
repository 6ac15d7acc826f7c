#include "registry/client_text.h"

#include <gtest/gtest.h>

#include "protocol/fake_connection.h"
#include "protocol/registry_lock.h"
#include "protocol/sealing.h"
#include "registry/clients.h"
#include "registry/registry_env.h"
#include "support/param_text.h"

namespace grevik {
namespace {

// With 0 digits the added tenth is 0.1: 2.4 becomes 2.5 and goes to the even 2, while 3.4 becomes
// 3.5 and goes to the even 4. With 2 digits it is 0.001: 0.125 becomes 0.126 and gives 0.13.
TEST(RoundToTest, AddsATenthOfTheLastDigitAndRoundsHalvesToEven) {
  struct Case {
    int digits;
    double value;
    double rounded;
  };
  const Case cases[] = {
      {3, 2.3, 2.3},      {3, 2.2995, 2.3}, {3, 2.3004, 2.3}, {3, 2.3005, 2.301},
      {3, 2.2994, 2.299}, {0, 2.4, 2.0},    {0, 3.4, 4.0},    {2, 0.125, 0.13},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(RoundTo(c.digits, c.value), c.rounded) << c.digits << " " << c.value;
  }
}

TEST(ModuleListTextTest, ListsModulesOrAll) {
  // Bit n-1 stands for module n, so 5 (1 + 4) gives "1,3". 4095 has all twelve bits set and
  // becomes "ALL"; 4094 lacks only the first and is listed in full. Bits above the twelfth are
  // ignored, which is why 4096 alone gives an empty text.
  const std::pair<int32_t, std::string> cases[] = {
      {5, "1,3"},
      {4095, "ALL"},
      {0, ""},
      {4096, ""},
      {4096 + 5, "1,3"},
      {2048, "12"},
      {4094, "2,3,4,5,6,7,8,9,10,11,12"},
  };
  for (const auto& [module, text] : cases) EXPECT_EQ(ModuleListText(module), text) << module;
}

class ClientTextTest : public ::testing::Test {
 protected:
  RegistryEnv env_;
  NullOperatorView view_;
  FakeConnection a_, b_, c_;  // outlive the records
  TClients clients_{env_.state, view_};
};

TEST_F(ClientTextTest, RecordTextHasAllSixteenPairsInOrderAndZeroDatesAsTheEpoch) {
  a_.peer_ip = "10.1.2.3";
  a_.peer_port = 4567;
  TClientItem& client = clients_.Add(&a_);
  client.RegTime = 0;
  client.CompName = "RECEPTION-2";
  client.Login = "anna";
  client.Project = 3;
  client.Module = 5;
  client.ObjName = "Sea & Sun";
  client.ModuleFileName = "hotel.exe";
  client.ModuleVersion = "7.1";
  client.FileVersion = "7.1.0.3";
  EXPECT_EQ(ClientRecordText(client, *env_.state.access_lists.Read()),
            "&ID=1&COMPNAME=RECEPTION-2&LOGIN=anna&PROJECT=3&MODULE=1,3"
            "&REGDATE=18991230000000&LASTTIME=18991230000000&PEERIP=10.1.2.3&PEERPORT=4567"
            "&BLACKLIST=0&OBJNAME=Sea /A Sun&MODULEFILENAME=hotel.exe&MODULEVERSION=7.1"
            "&FILEVERSION=7.1.0.3&LASTALIVETIME=18991230000000&FIRSTALIVETIME=18991230000000");
}

// The record text is built by appending; values that look like other pairs or hold escapes
// must still give the text that setting each pair in turn gives.
TEST_F(ClientTextTest, RecordTextEqualsSettingEachPairInTurn) {
  a_.peer_ip = "10.0.0.1&PEERPORT=1";
  TClientItem& client = clients_.Add(&a_);
  client.CompName = "&LOGIN=x";
  client.Login = "a=b/c#d|e";
  client.ObjName = "\r\n\t\x01 \xC0\xFF";
  client.ModuleFileName = "&&==//##";
  client.ModuleVersion = "&MODULEVERSION=";
  client.Module = 4095;
  client.Project = -7;
  client.RegTime = 46000.5;
  client.LastTime = -1.25;
  client.LastAliveTime = 2958465.9999;
  std::string expected = SetInt({}, "ID", client.ID);
  expected = SetStr(expected, "COMPNAME", client.CompName);
  expected = SetStr(expected, "LOGIN", client.Login);
  expected = SetInt(expected, "PROJECT", client.Project);
  expected = SetStr(expected, "MODULE", ModuleListText(client.Module));
  expected = SetDateTime(expected, "REGDATE", client.RegTime);
  expected = SetDateTime(expected, "LASTTIME", client.LastTime);
  expected = SetStr(expected, "PEERIP", a_.peer_ip);
  expected = SetInt(expected, "PEERPORT", a_.peer_port);
  expected = SetBool(expected, "BLACKLIST", false);
  expected = SetStr(expected, "OBJNAME", client.ObjName);
  expected = SetStr(expected, "MODULEFILENAME", client.ModuleFileName);
  expected = SetStr(expected, "MODULEVERSION", client.ModuleVersion);
  expected = SetStr(expected, "FILEVERSION", client.FileVersion);
  expected = SetDateTime(expected, "LASTALIVETIME", client.LastAliveTime);
  expected = SetDateTime(expected, "FIRSTALIVETIME", client.FirstAliveTime);
  EXPECT_EQ(ClientRecordText(client, *env_.state.access_lists.Read()), expected);
}

TEST_F(ClientTextTest, RecordWithoutConnectionHasNoPeer) {
  TClientItem client;
  client.ID = 9;
  EXPECT_EQ(ClientPeerIP(client), "");
  const std::string text = ClientRecordText(client, *env_.state.access_lists.Read());
  EXPECT_EQ(GetStr(text, "PEERIP", "?"), "");
  EXPECT_EQ(GetInt(text, "PEERPORT", -1), 0);
}

// The list of CONNECT_LIST: the record texts as AppendToList joins them, newest first. A long
// one is built after RegistryLock is released from copies: changes made meanwhile do not show.
TEST_F(ClientTextTest, ConnectionsListEqualsAppendingEachRecordNewestFirst) {
  const std::string request = "&RID=2&TIME=20240305140709";
  auto str_of = [&](LaterConnection& asker) {
    std::lock_guard hold(env_.state.registry_lock);
    RunRequest(env_.state, asker, "CONNECT_LIST", request,
               [&](const Request& r) { SendConnectionsList(r, clients_); });
    const std::string sealed = asker.later.empty()
                                   ? asker.Sent().back()
                                   : SealReply(asker.later[0].build(), asker.later[0].key);
    return GetStr(OpenCommandLine(sealed, ReplyKeyText(request)), "STR", "none");
  };
  LaterConnection empty;
  EXPECT_EQ(str_of(empty), "none");

  clients_.Add(&a_).CompName = "A|1";
  clients_.Add(&b_).ObjName = "x=y&z";
  clients_.Add(&c_).Login = "line\r\nbreak" + std::string(20000, 'L');
  std::string expected;
  for (int i = clients_.Count() - 1; i >= 0; --i) {
    expected = AppendToList(expected, "CONNECTIONS",
                            ClientRecordText(clients_.Item(i), *env_.state.access_lists.Read()));
  }
  LaterConnection asker;
  std::lock_guard hold(env_.state.registry_lock);
  RunRequest(env_.state, asker, "CONNECT_LIST", request,
             [&](const Request& r) { SendConnectionsList(r, clients_); });
  ASSERT_EQ(asker.later.size(), 1u);
  clients_.Item(2).Login = "changed";
  clients_.DisconnectClient(&a_, false);
  const std::string reply =
      OpenCommandLine(SealReply(asker.later[0].build(), asker.later[0].key), ReplyKeyText(request));
  EXPECT_EQ(GetStr(reply, "STR"), expected);
  EXPECT_EQ(GetStr(ListItemOf(expected, "CONNECTIONS", 3), "COMPNAME"), "A|1");
}

}  // namespace
}  // namespace grevik
