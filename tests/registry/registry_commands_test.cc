/*
 * Runs the registry's command handlers the way the server runs a request line, then looks at the
 * sealed reply, the client record and the log. Helo creates or overwrites the record of the
 * calling connection, and the other commands find their caller through that connection. Some of
 * them also work for a connection that never registered. The tests set times in a record to small
 * numbers by hand, so that a fresh stamp is recognised as a larger value.
 */
#include "registry/registry_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "protocol/fake_connection.h"
#include "protocol/reply.h"
#include "protocol/sealing.h"
#include "registry/registry_env.h"
#include "support/param_text.h"
#include "support/version.h"
#include "testing/capture_log.h"

namespace grevik {
namespace {

class RegistryCommandsTest : public ::testing::Test {
 protected:
  // The vector holds pointers, so references handed out earlier stay valid when it grows.
  FakeConnection& Connect() {
    connections_.push_back(std::make_unique<FakeConnection>());
    return *connections_.back();
  }
  // The opened text of the last reply on the connection.
  static std::string LastReply(const FakeConnection& connection, std::string_view request) {
    const std::vector<std::string> sent = connection.Sent();
    // The key for opening a reply is made from the request text, so callers must pass exactly the
    // text that was run. Only the newest reply is read.
    return sent.empty() ? "(none)" : OpenCommandLine(sent.back(), ReplyKeyText(request));
  }
  // Runs the handler on request, as the server runs a line.
  void Run(void (RegistryCommands::*handler)(const Request&), FakeConnection& connection,
           const std::string& request) {
    CallHandler(env_.state, commands_, handler, connection, request);
  }
  int32_t Helo(FakeConnection& connection, const std::string& request) {
    Run(&RegistryCommands::Helo, connection, request);
    // The default -99 marks a reply without INT and keeps it apart from -1, the answer to a
    // refused version.
    return GetInt(LastReply(connection, request), "INT", -99);
  }
  // Gives null while the connection has no record, which the tests use to check that nothing was
  // registered.
  TClientItem* Client(const FakeConnection& connection) {
    return clients_.ClientOfConnection(&connection);
  }

  RegistryEnv env_;
  CaptureLog log_{CaptureLog::Install::kAsGlobal};
  NullOperatorView view_;
  std::vector<std::unique_ptr<FakeConnection>> connections_;  // outlive the registry
  TClients clients_{env_.state, view_};
  RegistryCommands commands_{clients_};
};

TEST_F(RegistryCommandsTest, HeloRegistersAndRepliesTheIdentifier) {
  FakeConnection& connection = Connect();
  const std::string request =
      "&VERSION=2.3&COMPUTE=RECEPTION-2&USER=anna&PROJECT=3&MODULE=5&RID=1&TIME=20240305140709";
  Run(&RegistryCommands::Helo, connection, request);

  const std::string reply = LastReply(connection, request);
  // The check stops at "TIME=", so the time value itself is left open. RID must come back as sent.
  EXPECT_EQ(reply.rfind("&INT=1&RID=1&TIME=", 0), 0u) << reply;
  const TClientItem* client = Client(connection);
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->CompName, "RECEPTION-2");
  EXPECT_EQ(client->Login, "anna");
  EXPECT_EQ(client->Project, 3);
  EXPECT_EQ(client->Module, 5);
  EXPECT_GT(client->LastTime, 0);
  const std::string expected_log =
      ">    UnparsedParams=" + request + "\r\n" +
      ">    Version=2.3\r\n"
      "> PARAMETERS(IN): COMPUTER NAME= RECEPTION-2; LOGIN= anna; PROJECT= 3; MODULE= 5; "
      "OBJNAME= ; MODULEFILENAME= ; MODULEVERSION= ; FILEVERSION= \r\n"
      "> PARAMETERS(OUT): CLIENT.ID= 1\r\n"
      "> >>>>> START : ExportConnectList\r\n"
      "> CONNECT_LIST= Clients.Count=1 \r\nID=1;\tCOMPNAME=RECEPTION-2;\t";
  // Only the beginning is compared, because the list line goes on with further pairs, times among
  // them. The order matters: parameters in, identifier out, then the export with the new record
  // already in it.
  EXPECT_EQ(log_.Text().substr(0, expected_log.size()), expected_log);
}

TEST_F(RegistryCommandsTest, HeloVersionMustRoundToTheProtocolVersion) {
  // The version is rounded to three decimals and must then be 2.3. So 2.2995 and 2.3004 both give
  // 2.300 and pass, while 2.3005 gives 2.301 and 2.2994 gives 2.299. A comma works as decimal
  // sign; a missing or unreadable version is refused.
  const std::pair<std::string, bool> cases[] = {
      {"&VERSION=2.3", true},    {"&VERSION=2,3", true},     {"&VERSION=2.2995", true},
      {"&VERSION=2.3004", true}, {"&VERSION=2.3005", false}, {"&VERSION=2.2994", false},
      {"&VERSION=2.4", false},   {"&COMPUTE=PC", false},     {"&VERSION=abc", false},
  };
  // Moves on only for accepted cases, which shows that a refused Helo does not use up an
  // identifier.
  int32_t next_id = 1;
  for (const auto& [request, registers] : cases) {
    FakeConnection& connection = Connect();
    const int32_t reply = Helo(connection, request);
    if (registers) {
      EXPECT_EQ(reply, next_id++) << request;
      EXPECT_NE(Client(connection), nullptr) << request;
    } else {
      EXPECT_EQ(reply, -1) << request;
      EXPECT_EQ(Client(connection), nullptr) << request;
    }
  }
}

TEST_F(RegistryCommandsTest, SecondHeloKeepsIdentityAndOverwritesFields) {
  FakeConnection& connection = Connect();
  ASSERT_EQ(Helo(connection, "&VERSION=2.3&COMPUTE=PC&USER=anna&PROJECT=3"), 1);
  TClientItem* client = Client(connection);
  // A recognisable value: if the second Helo stamped the registration anew, 1.5 would be lost.
  client->RegTime = 1.5;

  // The version is checked before any field is written, so a refused Helo leaves the existing
  // record as it was.
  EXPECT_EQ(Helo(connection, "&VERSION=2.4&COMPUTE=OTHER&USER=boris"), -1);
  EXPECT_EQ(client->Login, "anna");
  EXPECT_EQ(client->CompName, "PC");

  // An accepted repeat keeps the record, its identifier and its registration time but overwrites
  // the fields. Keys absent from the request reset theirs, so Login becomes empty and Project 0.
  EXPECT_EQ(Helo(connection, "&VERSION=2.3&COMPUTE=PC2"), 1);
  EXPECT_EQ(clients_.Count(), 1);
  EXPECT_EQ(Client(connection), client);
  EXPECT_EQ(client->RegTime, 1.5);
  EXPECT_EQ(client->CompName, "PC2");
  EXPECT_EQ(client->Login, "");
  EXPECT_EQ(client->Project, 0);
}

TEST_F(RegistryCommandsTest, ObjNameFallsBackToHotel) {
  // What decides is whether OBJNAME is present, not whether it has a value: in the third case it
  // is there but empty, and HOTEL is not used.
  const std::pair<std::string, std::string> cases[] = {
      {"&HOTEL=Sea View", "Sea View"},
      {"&HOTEL=Sea View&OBJNAME=Club", "Club"},
      {"&OBJNAME=&HOTEL=Sea View", ""},
      {"", ""},
  };
  for (const auto& [keys, obj_name] : cases) {
    FakeConnection& connection = Connect();
    Helo(connection, "&VERSION=2.3" + keys);
    ASSERT_NE(Client(connection), nullptr);
    EXPECT_EQ(Client(connection)->ObjName, obj_name) << keys;
  }
}

TEST_F(RegistryCommandsTest, ByeRemovesTheClientWithoutReplyAndIdentifiersMoveOn) {
  FakeConnection &a = Connect(), &b = Connect(), &c = Connect(), &d = Connect();
  EXPECT_EQ(Helo(a, "&VERSION=2.3"), 1);
  EXPECT_EQ(Helo(b, "&VERSION=2.3"), 2);
  EXPECT_EQ(Helo(c, "&VERSION=2.3"), 3);
  Run(&RegistryCommands::Bye, b, "");
  // The one line sent is the reply to Helo, so Bye added none.
  EXPECT_EQ(b.Sent().size(), 1u);
  EXPECT_FALSE(b.connected);
  EXPECT_EQ(Client(b), nullptr);
  EXPECT_EQ(Helo(d, "&VERSION=2.3"), 4);
}

TEST_F(RegistryCommandsTest, PingAnswersPongAndTouches) {
  FakeConnection &registered = Connect(), &stranger = Connect();
  Helo(registered, "&VERSION=2.3");
  // Times count days, so 1 lies far in the past and any new stamp is greater.
  Client(registered)->LastTime = 1;
  const std::string request = "&RID=1&TIME=2";
  Run(&RegistryCommands::Ping, registered, request);
  EXPECT_EQ(GetStr(LastReply(registered, request), "STR"), "PONG");
  EXPECT_GT(Client(registered)->LastTime, 1);
  // A connection without a record gets the same answer; there is just nothing to touch.
  Run(&RegistryCommands::Ping, stranger, request);
  EXPECT_EQ(GetStr(LastReply(stranger, request), "STR"), "PONG");
}

TEST_F(RegistryCommandsTest, KeepAliveKeepsTheFirstAndMovesTheLast) {
  FakeConnection& connection = Connect();
  Helo(connection, "&VERSION=2.3");
  TClientItem* client = Client(connection);
  client->LastTime = 1;
  Run(&RegistryCommands::KeepAlive, connection, "&RID=3");
  EXPECT_EQ(GetStr(LastReply(connection, "&RID=3"), "STR"), "I am alive!");
  EXPECT_GT(client->FirstAliveTime, 0);
  // The first call stamps both fields with one and the same time. Later calls move only
  // LastAliveTime.
  EXPECT_EQ(client->LastAliveTime, client->FirstAliveTime);

  client->FirstAliveTime = client->LastAliveTime = 2;  // as if long ago
  Run(&RegistryCommands::KeepAlive, connection, "");
  EXPECT_EQ(client->FirstAliveTime, 2);
  EXPECT_GT(client->LastAliveTime, 2);
  // Unlike Ping, KeepAlive leaves LastTime alone, so the 1 set above survives both calls.
  EXPECT_EQ(client->LastTime, 1);
  EXPECT_NE(log_.Text().find("KEEP_ALIVE=I am alive!\r\n"), std::string::npos);

  FakeConnection& stranger = Connect();
  Run(&RegistryCommands::KeepAlive, stranger, "");
  EXPECT_EQ(GetStr(LastReply(stranger, ""), "STR"), "I am alive!");
}

TEST_F(RegistryCommandsTest, GetVersionRepliesTheProgramVersionAndCountsAsAlive) {
  FakeConnection& connection = Connect();
  Helo(connection, "&VERSION=2.3");
  Run(&RegistryCommands::GetVersion, connection, "&RID=4&TIME=5");
  // The text contains & and = of its own, yet has to come back from STR as a single value.
  const std::string text = "&version=" + VersionText(ProgramVersion()) + "&isTavrin=1";
  EXPECT_EQ(GetStr(LastReply(connection, "&RID=4&TIME=5"), "STR"), text);
  EXPECT_GT(Client(connection)->FirstAliveTime, 0);
  EXPECT_NE(log_.Text().find("GETVERSION=" + text + "\r\n"), std::string::npos);
}

TEST_F(RegistryCommandsTest, ConnectListListsNewestFirstWithoutTouching) {
  FakeConnection& caller = Connect();
  // Nobody is registered yet, the caller included. The command still replies, but an empty list
  // leaves out the STR key.
  Run(&RegistryCommands::ConnectList, caller, "&RID=6");
  EXPECT_FALSE(HasKey(LastReply(caller, "&RID=6"), "STR"));

  for (const char* name : {"A", "B", "C"})
    Helo(Connect(), std::string("&VERSION=2.3&COMPUTE=") + name);
  // The caller connected first but registers last, so it gets identifier 4: numbers follow the
  // Helo order.
  Helo(caller, "&VERSION=2.3&COMPUTE=D");
  Client(caller)->LastTime = 1;
  Run(&RegistryCommands::ConnectList, caller, "&RID=6");
  const std::string list = GetStr(LastReply(caller, "&RID=6"), "STR");
  EXPECT_EQ(ListCount(GetStr(list, "CONNECTIONS")), 4);
  for (int n = 1; n <= 4; ++n) {
    // Items are counted from 1 and run from newest to oldest, so item 1 has ID 4 and item 4 has ID
    // 1, the client named A.
    EXPECT_EQ(GetInt(ListItemOf(list, "CONNECTIONS", n), "ID", 0), 5 - n);
  }
  EXPECT_EQ(GetStr(ListItemOf(list, "CONNECTIONS", 4), "COMPNAME"), "A");
  EXPECT_EQ(Client(caller)->LastTime, 1);
}

TEST_F(RegistryCommandsTest, HeloUpdChangesTheNamedRecordAndTouchesTheCaller) {
  FakeConnection &caller = Connect(), &other = Connect();
  Helo(caller, "&VERSION=2.3&USER=anna");
  Helo(other, "&VERSION=2.3&USER=boris");
  Client(caller)->LastTime = Client(other)->LastTime = 1;

  // CLIENTID picks the record to change, here the other client's. The touch goes to the caller
  // instead, so its LastTime moves while that of record 2 stays at 1.
  Run(&RegistryCommands::HeloUpd, caller, "&CLIENTID=2&USER=vera&SHIFT=3");
  EXPECT_EQ(GetInt(LastReply(caller, "&CLIENTID=2&USER=vera&SHIFT=3"), "INT", 0), 2);
  EXPECT_EQ(Client(other)->Login, "vera");
  EXPECT_EQ(Client(caller)->Login, "anna");
  EXPECT_GT(Client(caller)->LastTime, 1);
  EXPECT_EQ(Client(other)->LastTime, 1);
  EXPECT_NE(log_.Text().find("PARAMETERS(OUT): CLIENT.ID= 2\r\n"), std::string::npos);

  Run(&RegistryCommands::HeloUpd, caller, "&CLIENTID=77&USER=x");
  // An identifier without a record is still echoed in the reply.
  EXPECT_EQ(GetInt(LastReply(caller, "&CLIENTID=77&USER=x"), "INT", 0), 77);
}

// A connection list file that cannot be written and a value that tries to start a log line of
// its own: registration, its update and the disconnect work, every log line is the server's.
TEST_F(RegistryCommandsTest, ForgedLinesAndAnUnwritableListFileChangeOnlyTheLog) {
  std::filesystem::create_directory(env_.Path("folder"));
  env_.WriteSettings("[general]\r\nConnectListFile=" + env_.Path("folder") + "\r\n");
  FakeConnection &a = Connect(), &b = Connect();
  // This value carries the escapes as written text, while the next Helo sends a real carriage
  // return. Both must show up in the log in the #13; form.
  EXPECT_EQ(Helo(a,
                 "&VERSION=2.3&COMPUTE=INJ&USER=evil#13;#10;14.12.2026 00:00:00 "
                 "000000000 0000> FORGED LINE"),
            1);
  EXPECT_EQ(Helo(b, "&VERSION=2.3&COMPUTE=B\rC"), 2);
  Run(&RegistryCommands::HeloUpd, b, "&CLIENTID=2&USER=x");
  EXPECT_EQ(GetInt(LastReply(b, "&CLIENTID=2&USER=x"), "INT", 0), 2);
  clients_.DisconnectClient(&a, false);
  EXPECT_EQ(clients_.Count(), 1);

  const std::string text = log_.Text();
  // Both registrations and the disconnect export the list and meet the same error, which is logged
  // only the first time.
  EXPECT_EQ(CountOf(text, "EXCEPTION EORVO"), 1) << text;
  // The write error ends inside the export and does not reach the error handling of
  // DisconnectClient.
  EXPECT_EQ(CountOf(text, "DisconnectClient EXCEPTION"), 0) << text;
  EXPECT_NE(text.find("LOGIN= evil#13;#10;14.12.2026 00:00:00"), std::string::npos);
  EXPECT_NE(text.find("COMPUTER NAME= B#13;C;"), std::string::npos);
  // Visits the start of the text and then the position after each line feed. After the final one
  // that position equals the size, which compare accepts as an empty range, so it is simply
  // unequal.
  for (size_t at = 0; at != std::string::npos; at = text.find('\n', at + 1)) {
    EXPECT_NE(text.compare(at == 0 ? 0 : at + 1, 10, "14.12.2026"), 0) << text.substr(at, 80);
  }
}

}  // namespace
}  // namespace grevik
