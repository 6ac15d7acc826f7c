/*
 * Checks the text of the connection list and its way into the log and the configured file. The
 * payload is built from the registry's records, written to the file inside a log session frame,
 * and exported again when a client disconnects. The file name comes from the settings, which tests
 * rewrite between calls to switch the file off or make writing fail. Values supplied by clients
 * must not be able to break the line structure in either place.
 */
#include "registry/connect_list.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "protocol/fake_connection.h"
#include "registry/client_text.h"
#include "registry/clients.h"
#include "registry/registry_env.h"
#include "support/param_text.h"
#include "testing/capture_log.h"

namespace grevik {
namespace {

class ConnectListTest : public ::testing::Test {
 protected:
  // env_ is already built with an empty ConnectListFile at this point, and the body replaces that
  // setting with a path inside its temporary folder.
  ConnectListTest() { env_.WriteSettings("[general]\r\nConnectListFile=" + FilePath() + "\r\n"); }

  std::string FilePath() const { return env_.Path("list.txt"); }
  // Splits at CRLF. An ending CRLF adds no empty element, but a blank line does: "a\r\n\r\n" gives
  // "a" and "". A last line without CRLF is kept.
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
  TClients clients_{env_.state, view_};
};

TEST_F(ConnectListTest, PayloadListsRecordsNewestFirstInPlainText) {
  EXPECT_EQ(ConnectListPayload(clients_), " Clients.Count=0 ");
  clients_.Add(&a_).CompName = "A";
  clients_.Add(&b_).ObjName = "x&y=z|w";
  clients_.Add(&c_).CompName = "C";
  const std::string payload = ConnectListPayload(clients_);
  // rfind with position 0 can only match at the start, so this is a prefix test.
  ASSERT_EQ(payload.rfind(" Clients.Count=3 \r\nID=3;\tCOMPNAME=C;\tLOGIN=;\tPROJECT=0;\t", 0), 0u)
      << payload;
  const size_t second = payload.find("\r\nID=2;\t");
  const size_t first = payload.find("\r\nID=1;\tCOMPNAME=A;\t");
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(second, first);
  // The characters that separate pairs in parameter text appear here as they are, since the list
  // is plain text.
  EXPECT_NE(payload.find("OBJNAME=x&y=z|w;\t"), std::string::npos);
  // FirstAliveTime was never set for the oldest record, which comes last, and an unset time prints
  // as 30 December 1899, midnight.
  EXPECT_TRUE(payload.ends_with("FIRSTALIVETIME=18991230000000;\t")) << payload;
}

// Lines are made in one pass over each record text, and kept while the text stays: values
// that look like pairs, escapes and control characters must give what reading the record
// text pair by pair gives, also after a record changed.
TEST_F(ConnectListTest, PayloadLinesEqualReadingEachPairOfTheRecordText) {
  clients_.Add(&a_).CompName = "&LOGIN=x=y";
  clients_.Add(&b_).ObjName = "a/Ab//c#N|D\r\n\t\x01 \xC0\xFF;";
  clients_.Add(&c_).Login = "";
  // Slow reference version of the payload: it goes from the last record to the first and reads the
  // pairs by number from 1 until one is missing. Only values are escaped, not keys. It reads the
  // records afresh on each call, so it can be compared again after every change.
  auto expected = [this] {
    std::string payload = " Clients.Count=" + std::to_string(clients_.Count()) + " ";
    std::string key, value;
    for (int i = clients_.Count() - 1; i >= 0; --i) {
      const std::string text = ClientRecordText(clients_.Item(i), *env_.state.access_lists.Read());
      payload += "\r\n";
      for (int j = 1; j <= 100 && PairAt(text, j, &key, &value); ++j) {
        payload += key + "=";
        AppendEscapedControlChars(&payload, value);
        payload += ";\t";
      }
    }
    return payload;
  };
  EXPECT_EQ(ConnectListPayload(clients_), expected());
  // The first payload may have left lines kept for these records. Changing b at index 1 and c at
  // index 2 must renew both lines.
  clients_.Item(1).ModuleVersion = "7=1&x";
  clients_.Item(2).LastTime = 46000.25;
  EXPECT_EQ(ConnectListPayload(clients_), expected());
  // Removing b moves c from index 2 to 1, so a kept line has to follow its record and not the
  // index.
  clients_.DisconnectClient(&b_, false);
  EXPECT_EQ(ConnectListPayload(clients_), expected());
}

TEST_F(ConnectListTest, FileHoldsOneSessionWithThePayloadBlock) {
  WriteConnectListFile("first");
  // Replaces what the first call wrote. If the file were appended to, there would be more than the
  // eight lines expected below.
  WriteConnectListFile(" Clients.Count=1 \r\nID=1;\t");
  const std::vector<std::string> lines = FileLines();
  ASSERT_EQ(lines.size(), 8u) << env_.ReadFile("list.txt");
  EXPECT_NE(lines[0].find("LOGGING SESSION STARTED (3/0/49)"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].rfind("MODULE: ", 0), 0u);
  EXPECT_EQ(lines[2].rfind("MAIN THREAD ID: ", 0), 0u);
  EXPECT_EQ(lines[3].rfind(" 0 ", 0), 0u) << lines[3];
  // The part before "> " varies from run to run and is cut off. Of the two spaces after ">", the
  // second is the payload's own first character.
  EXPECT_EQ(lines[3].substr(lines[3].find("> ")), ">  Clients.Count=1 ");
  EXPECT_EQ(lines[4], "ID=1;\t");
  EXPECT_EQ(lines[5], "");
  EXPECT_NE(lines[6].find("LOGGING SESSION FINISHED"), std::string::npos) << lines[6];
  EXPECT_EQ(lines[7], "");
}

TEST_F(ConnectListTest, EmptySettingWritesNoFile) {
  // A value of blanks only counts as empty.
  env_.WriteSettings("[general]\r\nConnectListFile=   \r\n");
  WriteConnectListFile("payload");
  EXPECT_FALSE(env_.Exists("list.txt"));
}

TEST_F(ConnectListTest, ExportFollowsTheRegistryAndLogs) {
  CaptureLog log{CaptureLog::Install::kAsGlobal};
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

TEST_F(ConnectListTest, ControlCharactersOfValuesAreEscapedInLogAndFile) {
  CaptureLog log{CaptureLog::Install::kAsGlobal};
  clients_.Add(&a_).Login = "evil\r\n14.12.2026 00:00:00 000000000 0000> FORGED\tLINE";
  ExportConnectList(clients_);
  // CR, LF and tab inside the value become #13; #10; and #9; while the tab after the closing
  // semicolon stays real, because it separates the pairs.
  const std::string escaped =
      "LOGIN=evil#13;#10;14.12.2026 00:00:00 000000000 0000> FORGED#9;LINE;\t";
  EXPECT_NE(log.Text().find(escaped), std::string::npos) << log.Text();
  EXPECT_NE(env_.ReadFile("list.txt").find(escaped), std::string::npos);
  for (const std::string& line : FileLines()) EXPECT_NE(line.rfind("14.12.2026", 0), 0u) << line;
}

// The error is logged once per change of it; the export itself never fails.
TEST_F(ConnectListTest, FileErrorIsLoggedOncePerChangeAndNeverRaised) {
  const std::string error_line = "EXCEPTION EORVO";
  const std::string recovered_line = "the file is written again";
  ExportConnectList(clients_);  // a known start: the last write worked
  CaptureLog log{CaptureLog::Install::kAsGlobal};
  // A folder given as the file name cannot be opened for writing, which makes the export fail. Two
  // folders give two different error texts.
  const std::string folder_a = env_.Path("a"), folder_b = env_.Path("b");
  std::filesystem::create_directory(folder_a);
  std::filesystem::create_directory(folder_b);
  const struct {
    std::string file;
    int errors_after;
    // Counts are totals, as the log is not cleared between steps. Folder a fails (1), fails alike
    // (still 1), the good file recovers, then a counts as new (2). Folder b differs from a (3) and
    // its repeat is silent (3).
    int recoveries_after;
  } steps[] = {
      {folder_a, 1, 0}, {folder_a, 1, 0}, {FilePath(), 1, 1},
      {folder_a, 2, 1}, {folder_b, 3, 1}, {folder_b, 3, 1},
  };
  for (const auto& step : steps) {
    env_.WriteSettings("[general]\r\nConnectListFile=" + step.file + "\r\n");
    EXPECT_NO_THROW(ExportConnectList(clients_)) << step.file;
    const std::string text = log.Text();
    EXPECT_EQ(CountOf(text, error_line), step.errors_after) << step.file;
    EXPECT_EQ(CountOf(text, recovered_line), step.recoveries_after) << step.file;
    // The STOP line closes the export even when the file could not be written.
    EXPECT_TRUE(text.ends_with("STOP : ExportConnectList\r\n")) << text;
  }
  EXPECT_NE(log.Text().find("Name=" + folder_b), std::string::npos);
}

}  // namespace
}  // namespace grevik
