#include "protocol/list_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "fake_connection.h"
#include "protocol/reply.h"
#include "protocol/sealing.h"
#include "protocol/server_state.h"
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
  ServerState state;
  FakeConnection connection;
  CommandBatch batch(state, connection);
  const TDateTime now = 45357.25;
  for (const std::string& text : requests) {
    const Request request(batch, "LOCK_LIST", text);
    for (size_t count : {size_t{1}, size_t{2}, size_t{3}}) {
      const std::vector<Item> some(items.begin(), items.begin() + count);
      EXPECT_EQ(ListReplyText(request, now, "LOCKS", count, 0, Writes(some)),
                StrReplyText(ListByText(some), request, now))
          << text << " " << count;
    }
    EXPECT_EQ(ListReplyText(request, now, "LOCKS", 0, 0, Writes({})),
              StrReplyText("", request, now));
  }
}

// A long list is built later, outside RegistryLock. Its traffic line, for a requester whose
// traffic is logged, is written once it is built, with its counter and place: after the lines
// before the question, before the connection's next ones, the whole text as at once.
TEST(ListReplyTest, LongListIsBuiltLaterWithItsTrafficLineInPlace) {
  ServerState state;
  std::unique_lock hold(state.registry_lock);
  const std::vector<Item> items = {{{"SessionID", std::string(20000, 'S') + "\r"}}};
  const std::string text = "&SCHEMA=7&RID=4&TIME=20240305140709";
  LaterConnection unlogged;
  const int64_t counter = state.traffic.Counter();
  RunRequest(state, unlogged, "LOCK_LIST", text, [&](const Request& request) {
    SendListReply(request, "LOCKS", 1, 20000, Writes(items));
  });
  EXPECT_TRUE(unlogged.Sent().empty());
  ASSERT_EQ(unlogged.later.size(), 1u);
  EXPECT_EQ(unlogged.later[0].key, ReplyKeyText(text));
  EXPECT_FALSE(unlogged.later[0].always);
  EXPECT_EQ(state.traffic.Counter(), counter + 1);
  const std::string built = unlogged.later[0].build();
  EXPECT_EQ(GetStr(built, "STR"), ListByText(items));
  EXPECT_EQ(GetInt(built, "RID", 0), 4);

  LaterConnection logged;
  FakeTrafficSink sink(state, logged);
  {
    CommandBatch batch(state, logged);
    state.traffic.Write(logged, " IN=", "LOCK_LIST");
    SendListReply(Request(batch, "LOCK_LIST", text), "LOCKS", 1, 20000, Writes(items));
    // Asked again before the first is built: this one is built at once, behind it.
    SendListReply(Request(batch, "LOCK_LIST", text), "LOCKS", 1, 20000, Writes(items));
  }
  state.traffic.Write(logged, " IN=", "PING");
  ASSERT_EQ(logged.later.size(), 1u);
  EXPECT_TRUE(logged.later[0].always);
  EXPECT_EQ(logged.Sent().size(), 1u);
  EXPECT_EQ(sink.Lines().size(), 1u);
  // Built on another thread while this one holds RegistryLock.
  std::string logged_text;
  std::thread([&] { logged_text = logged.later[0].build(); }).join();
  hold.unlock();
  const std::string at_once = OpenCommandLine(logged.Sent()[0], ReplyKeyText(text));
  EXPECT_EQ(SetStr(logged_text, "TIME", ""), SetStr(at_once, "TIME", ""));
  const std::vector<std::string> lines = sink.Lines();
  ASSERT_EQ(lines.size(), 4u);
  const auto numbered = [](int64_t n, const std::string& rest) {
    std::string number = std::to_string(n);
    return std::string(8 - number.size(), ' ') + number + rest + "\r\n";
  };
  EXPECT_TRUE(lines[0].ends_with(numbered(counter + 2, "  IN=LOCK_LIST")));
  EXPECT_TRUE(lines[1].ends_with(numbered(counter + 3, " OUT=" + EscapeControlChars(logged_text))));
  EXPECT_TRUE(lines[2].ends_with(numbered(counter + 4, " OUT=" + EscapeControlChars(at_once))));
  EXPECT_TRUE(lines[3].ends_with(numbered(counter + 5, "  IN=PING")));
}

}  // namespace
}  // namespace grevik
