/*
 * Checks a list reply that is written straight into its final form against the slower way of
 * building the list as text and putting it in a string reply. Items reach the reply through a
 * callback that drives a ListWriter, and the same item data feeds both ways. A second test covers
 * when the text is made: at once, or later by a builder handed to the connection.
 */
#include "protocol/list_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_connection.h"
#include "protocol/registry_lock.h"
#include "protocol/reply.h"
#include "support/param_text.h"

namespace grevik {
namespace {

using Item = std::vector<std::pair<std::string, std::string>>;

// Every byte value, so that each escape of each level shows.
std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

// The list as the Set functions and AppendToList make it.
std::string ListByText(const std::vector<Item>& items) {
  // SetStr escapes each value within its item, and the item is then added to the list as a value
  // itself. The escapes therefore nest, and the direct writer has to produce the same nesting.
  std::string list;
  for (const Item& item : items) {
    std::string text;
    for (const auto& [key, value] : item) text = SetStr(text, key, value);
    list = AppendToList(list, "LOCKS", text);
  }
  return list;
}

ListItems Writes(const std::vector<Item>& items) {
  // The items are captured by copy, so the callback stays usable when the reply is built after the
  // caller's list is gone.
  return [items](ListWriter& writer) {
    for (const Item& item : items) {
      writer.BeginItem();
      for (const auto& [key, value] : item) writer.Str(key, value);
    }
  };
}

TEST(ListReplyTest, TextIsTheStrReplyOfTheListByteForByte) {
  const std::vector<Item> items = {
      {{"COMPNAME", "PC&1|2=3/4#5"}, {"SessionID", AllBytes()}},
      {{"A", ""}, {"B", "\xD0\xC5\xD6|"}},
      {{"C", "plain"}},
  };
  // Requests whose STR, RID and TIME are missing, present, first or odd.
  const std::string requests[] = {
      "&SCHEMA=7&RID=4&TIME=20240305140709",
      "",
      "RID=9&SCHEMA=1",
      "&TIME=1&STR=old&RID=x",
      "&SCHEMA=7&STR=",
  };
  FakeConnection connection;
  // One fixed time goes to both builders; reading the clock twice could give texts that differ in
  // TIME.
  const TDateTime now = 45357.25;
  for (const std::string& text : requests) {
    const Request request(connection, "LOCK_LIST", text);
    for (size_t count : {size_t{1}, size_t{2}, size_t{3}}) {
      const std::vector<Item> some(items.begin(), items.begin() + count);
      EXPECT_EQ(ListReplyText(request, now, "LOCKS", count, 0, Writes(some)),
                StrReplyText(ListByText(some), request, now))
          << text << " " << count;
    }
    // An empty list has to give the same reply as an empty string, which carries no STR pair.
    EXPECT_EQ(ListReplyText(request, now, "LOCKS", 0, 0, Writes({})),
              StrReplyText("", request, now));
  }
}

TEST(ListReplyTest, LongListIsBuiltLaterUnlessItsTrafficIsLogged) {
  // The sink below takes this lock again in its constructor, which works because the lock is
  // re-entrant.
  std::lock_guard hold(RegistryLock());
  const std::vector<Item> items = {{{"SessionID", std::string(20000, 'S')}}};
  const std::string text = "&SCHEMA=7&RID=4&TIME=20240305140709";
  LaterConnection unlogged;
  const int64_t counter = Traffic().Counter();
  SendListReply(Request(unlogged, "LOCK_LIST", text), "LOCKS", 1, 20000, Writes(items));
  EXPECT_TRUE(unlogged.Sent().empty());
  ASSERT_EQ(unlogged.later.size(), 1u);
  EXPECT_EQ(unlogged.later[0].key, ReplyKeyText(text));
  // The reply is counted when it is handed over, before its text exists.
  EXPECT_EQ(Traffic().Counter(), counter + 1);
  const std::string built = unlogged.later[0].build();
  EXPECT_EQ(GetStr(built, "STR"), ListByText(items));
  EXPECT_EQ(GetInt(built, "RID", 0), 4);

  // The traffic line needs the text now; so does a short list.
  LaterConnection logged;
  FakeTrafficSink sink(logged);
  SendListReply(Request(logged, "LOCK_LIST", text), "LOCKS", 1, 20000, Writes(items));
  // The items are as long as before, but the size passed is 100: that figure decides, not the real
  // length, and the reply goes out at once.
  SendListReply(Request(unlogged, "LOCK_LIST", text), "LOCKS", 1, 100, Writes(items));
  EXPECT_TRUE(logged.later.empty());
  EXPECT_EQ(logged.Sent().size(), 1u);
  // Still the one entry from the first call; the short reply added none.
  EXPECT_EQ(unlogged.later.size(), 1u);
  EXPECT_EQ(unlogged.Sent().size(), 1u);
  ASSERT_EQ(sink.Lines().size(), 1u);
  EXPECT_NE(sink.Lines()[0].find("OUT=&SCHEMA=7&RID=4&TIME="), std::string::npos);
  EXPECT_NE(sink.Lines()[0].find(std::string(20000, 'S')), std::string::npos);
}

}  // namespace
}  // namespace grevik
