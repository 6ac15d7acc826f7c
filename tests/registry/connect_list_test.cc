#include "registry/connect_list.h"

#include <gtest/gtest.h>

#include "protocol/capture_log.h"
#include "protocol/fake_connection.h"
#include "registry/clients.h"
#include "registry/registry_env.h"
#include "support/eorvo.h"

namespace grevik {
namespace {

class ConnectListTest : public ::testing::Test {
 protected:
  ConnectListTest() { env_.WriteSettings("[general]\r\nConnectListFile=" + FilePath() + "\r\n"); }

  std::string FilePath() const { return env_.Path("list.txt"); }
  std::vector<std::string> FileLines() const {
    std::vector<std::string> lines;
    const std::string text = env_.ReadFile("list.txt");
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find("\r\n", at);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }

  RegistryEnv env_;
  NullOperatorView view_;
  FakeConnection a_, b_, c_;
  TClients clients_{view_};
};

TEST_F(ConnectListTest, PayloadListsRecordsNewestFirstInPlainText) {
  EXPECT_EQ(ConnectListPayload(clients_), " Clients.Count=0 ");
  clients_.Add(&a_).CompName = "A";
  clients_.Add(&b_).ObjName = "x&y=z|w";
  clients_.Add(&c_).CompName = "C";
  const std::string payload = ConnectListPayload(clients_);
  ASSERT_EQ(payload.rfind(" Clients.Count=3 \r\nID=3;\tCOMPNAME=C;\tLOGIN=;\tPROJECT=0;\t", 0), 0u)
      << payload;
  const size_t second = payload.find("\r\nID=2;\t");
  const size_t first = payload.find("\r\nID=1;\tCOMPNAME=A;\t");
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(second, first);
  EXPECT_NE(payload.find("OBJNAME=x&y=z|w;\t"), std::string::npos);
  EXPECT_TRUE(payload.ends_with("FIRSTALIVETIME=18991230000000;\t")) << payload;
}

TEST_F(ConnectListTest, FileHoldsOneSessionWithThePayloadBlock) {
  WriteConnectListFile("first");
  WriteConnectListFile(" Clients.Count=1 \r\nID=1;\t");
  const std::vector<std::string> lines = FileLines();
  ASSERT_EQ(lines.size(), 8u) << env_.ReadFile("list.txt");
  EXPECT_NE(lines[0].find("LOGGING SESSION STARTED (3/0/49)"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].rfind("MODULE: ", 0), 0u);
  EXPECT_EQ(lines[2].rfind("MAIN THREAD ID: ", 0), 0u);
  EXPECT_EQ(lines[3].rfind(" 0 ", 0), 0u) << lines[3];
  EXPECT_EQ(lines[3].substr(lines[3].find("> ")), ">  Clients.Count=1 ");
  EXPECT_EQ(lines[4], "ID=1;\t");
  EXPECT_EQ(lines[5], "");
  EXPECT_NE(lines[6].find("LOGGING SESSION FINISHED"), std::string::npos) << lines[6];
  EXPECT_EQ(lines[7], "");
}

TEST_F(ConnectListTest, EmptySettingWritesNoFile) {
  env_.WriteSettings("[general]\r\nConnectListFile=   \r\n");
  WriteConnectListFile("payload");
  EXPECT_FALSE(env_.Exists("list.txt"));
}

TEST_F(ConnectListTest, ExportFollowsTheRegistryAndLogs) {
  CaptureLog log;
  clients_.Add(&a_).CompName = "A";
  ExportConnectList(clients_);
  EXPECT_NE(env_.ReadFile("list.txt").find(">  Clients.Count=1 \r\nID=1;\tCOMPNAME=A;\t"),
            std::string::npos);
  const std::string text = log.Text();
  EXPECT_EQ(
      text.rfind("> >>>>> START : ExportConnectList\r\n> CONNECT_LIST= Clients.Count=1 \r\n", 0),
      0u);
  EXPECT_TRUE(text.ends_with("STOP : ExportConnectList\r\n")) << text;

  clients_.DisconnectClient(&a_, false);
  EXPECT_EQ(FileLines()[3].substr(FileLines()[3].find("> ")), ">  Clients.Count=0 ");
}

TEST_F(ConnectListTest, FileErrorReachesTheCallerAfterTheStopLine) {
  CaptureLog log;
  env_.WriteSettings("[general]\r\nConnectListFile=" + env_.Path("") + "\r\n");
  EXPECT_THROW(ExportConnectList(clients_), EORVO);
  const std::string text = log.Text();
  EXPECT_NE(text.find("CONNECT_LIST= Clients.Count=0 \r\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("STOP : ExportConnectList\r\n")) << text;
}

}  // namespace
}  // namespace grevik
