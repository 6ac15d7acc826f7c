#include "protocol/request.h"

#include <gtest/gtest.h>

#include "fake_connection.h"
#include "support/param_text.h"

namespace grevik {
namespace {

TEST(RequestTest, ReplyKeyUsesTheTextsAsSent) {
  EXPECT_EQ(ReplyKeyText("&RID=1&TIME=2"), "12");
  // RID comes first in the key wherever it stands in the request.
  EXPECT_EQ(ReplyKeyText("&TIME=20240305140709&RID=18"), "1820240305140709");
  EXPECT_EQ(ReplyKeyText(""), "");
  EXPECT_EQ(ReplyKeyText("&RID=x7&TIME=2"), "x72");
  // The value is unescaped before it enters the key, so "/A" counts as "&".
  EXPECT_EQ(ReplyKeyText("&RID=a/Ab"), "a&b");
}

TEST(RequestTest, ReadsRidOnceAsANumber) {
  ServerState state;
  FakeConnection connection;
  CommandBatch batch(state, connection);
  const Request request(batch, "PING", "&RID=12&TIME=3");
  EXPECT_EQ(&request.connection, &connection);
  EXPECT_EQ(request.word, "PING");
  EXPECT_EQ(request.text, "&RID=12&TIME=3");
  EXPECT_EQ(request.rid, 12);
  EXPECT_EQ(request.reply_key, "123");
  EXPECT_EQ(Request(batch, "PING", "&RID=x").rid, 0);
}

// RID is read once for the number and the key: both as reading it twice gives.
TEST(RequestTest, RidNumberAndKeyAgreeWithTheGetters) {
  ServerState state;
  FakeConnection connection;
  CommandBatch batch(state, connection);
  for (const char* text :
       {"", "&TIME=5", "&RID=", "&RID=$1F&TIME=1", "&RID=0x10", "&RID= 7 ", "&rid=-3&time=9",
        "&RID=1/A2&TIME=3", "&RID=99999999999", "&RID=4&RID=5"}) {
    const Request request(batch, "PING", text);
    EXPECT_EQ(request.rid, GetInt(text, "RID", 0)) << text;
    EXPECT_EQ(request.reply_key, ReplyKeyText(text)) << text;
  }
}

}  // namespace
}  // namespace grevik
