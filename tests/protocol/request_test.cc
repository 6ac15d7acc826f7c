#include "protocol/request.h"

#include <gtest/gtest.h>

#include "fake_connection.h"

namespace grevik {
namespace {

TEST(RequestTest, ReplyKeyUsesTheTextsAsSent) {
  EXPECT_EQ(ReplyKeyText("&RID=1&TIME=2"), "12");
  EXPECT_EQ(ReplyKeyText("&TIME=20240305140709&RID=18"), "1820240305140709");
  EXPECT_EQ(ReplyKeyText(""), "");
  EXPECT_EQ(ReplyKeyText("&RID=x7&TIME=2"), "x72");
  EXPECT_EQ(ReplyKeyText("&RID=a/Ab"), "a&b");
}

TEST(RequestTest, ReadsRidOnceAsANumber) {
  FakeConnection connection;
  const Request request(connection, "PING", "&RID=12&TIME=3");
  EXPECT_EQ(&request.connection, &connection);
  EXPECT_EQ(request.word, "PING");
  EXPECT_EQ(request.text, "&RID=12&TIME=3");
  EXPECT_EQ(request.rid, 12);
  EXPECT_EQ(request.reply_key, "123");
  EXPECT_EQ(Request(connection, "PING", "&RID=x").rid, 0);
}

}  // namespace
}  // namespace grevik
