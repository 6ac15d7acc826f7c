// The read-only API end to end: bodies against what scripted workstations did, the metrics
// text line by line, the switch and the black list, and odd paths.
#include "server/api_controllers.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "client/http_get.h"
#include "server_process.h"
#include "workstation.h"

namespace grevik {
namespace {

using testing::ServerProcess;
using testing::Workstation;

// Two workstations: A holds a record lock, an interval lock and a subscription with one
// change waiting; B was refused A's record and subscribed to broadcasts.
class ApiTest : public ::testing::Test {
 protected:
  // The order fixes the identifiers that the tests expect: A connects first and becomes client 1,
  // B becomes client 2. A must also hold the record lock before B asks for it, or the refusal
  // would fall on A.
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    ASSERT_TRUE(server_.WaitForHttp());
    a_.emplace(server_.port(), "РЕЦЕПЦИЯ-1", "Анна");
    b_.emplace(server_.port(), "DESK-B", "boris", "&PROJECT=5&MODULE=4095");
    ASSERT_EQ(a_->Int("LOCK", "&GroupScheduleID=501&RoomScheduleID=12"), 1);
    b_->Send("LOCK", "&GroupScheduleID=501&RoomScheduleID=12");
    // 12.12.2026 to 16.12.2026.
    ASSERT_EQ(a_->Int("LOCK2", "&Int1=101&Date1=46368&Date2=46372&Schema=1&ParamStr=Заезд"), 1);
    ASSERT_EQ(a_->Int("SUBSCRIBE", "&ClientID=1&Kind=3"), 1);
    ASSERT_EQ(b_->Int("SUBSCRIBE_ALL", "&ClientID=2&Kind=7"), 1);
    // Kind 3 matches A's subscription, so this change waits there; nothing lands in the broadcast
    // queue.
    b_->Send("CHANGE", "&ClientID=2&Kind=3&ClaimID=42");
    // The tests count the change as already queued, so B syncs before the setup ends.
    b_->Sync();
  }
  // Stops the server while both workstations still exist, so each test also requires that stopping
  // gives 0 with clients present.
  void TearDown() override { EXPECT_EQ(server_.Stop(), 0); }

  std::string Body(const std::string& path) {
    HttpGetReply reply = HttpGet(server_.http_port(), path);
    // A wrong status is recorded but does not end the test, so the body is still returned and can
    // appear in later messages.
    EXPECT_EQ(reply.status, 200) << path;
    EXPECT_NE(reply.headers.find("Content-Type: application/json"), std::string::npos);
    return reply.body;
  }

  ServerProcess server_;
  // Optional because the port is known only once the server has started; SetUp then fills both.
  std::optional<Workstation> a_;
  std::optional<Workstation> b_;
};

TEST_F(ApiTest, BodiesShowTheTablesInUtf8) {
  std::string status = Body("/api/status/");
  EXPECT_NE(status.find("\"version\":\"2.3.20.3\""), std::string::npos) << status;
  // Two LOCK commands leave one record lock, because the refused one adds no row. The text stops
  // before the value of traffic_counter, which is not fixed.
  EXPECT_NE(status.find("\"clients\":2,\"record_locks\":1,\"interval_locks\":1,"
                        "\"subscriptions\":1,\"broadcast_subscriptions\":1,\"queued_changes\":1,"
                        "\"queued_broadcast_changes\":0,\"traffic_counter\":"),
            std::string::npos)
      << status;
  EXPECT_NE(status.find("\"listening\":[\"127.0.0.1:" + std::to_string(server_.port()) +
                        "\",\"127.0.0.1:" + std::to_string(server_.http_port()) + "\"]"),
            std::string::npos)
      << status;

  // Dates are matched only up to "20", the start of the year, since registration happens at the
  // time of the run.
  std::string clients = Body("/api/clients");
  EXPECT_NE(clients.find("{\"id\":1,\"comp_name\":\"РЕЦЕПЦИЯ-1\",\"login\":\"Анна\","
                         "\"project\":3,\"module\":[1,3],\"reg_date\":\"20"),
            std::string::npos)
      << clients;
  // Module is a bit mask shown as a list of numbers from 1: 4095 is 2^12 - 1, so its twelve set
  // bits give 1 to 12.
  EXPECT_NE(clients.find("\"id\":2,\"comp_name\":\"DESK-B\",\"login\":\"boris\",\"project\":5,"
                         "\"module\":[1,2,3,4,5,6,7,8,9,10,11,12]"),
            std::string::npos);
  EXPECT_NE(clients.find("\"peer_ip\":\"127.0.0.1\",\"peer_port\":"), std::string::npos);
  EXPECT_NE(clients.find("\"black_list\":false,\"obj_name\":\"\""), std::string::npos);

  std::string locks = Body("/api/locks/");
  EXPECT_NE(locks.find("\"locks\":[{\"id\":1,\"client_id\":1,\"comp_name\":\"РЕЦЕПЦИЯ-1\","
                       "\"login\":\"Анна\",\"reg_date\":\"20"),
            std::string::npos)
      << locks;
  // A lock that was never updated shows null, not a date for the value 0.
  EXPECT_NE(locks.find("\"upd_date\":null,\"schema\":0,"), std::string::npos) << locks;
  // The closing "}]}" belongs to the match, so the list must end after this one lock.
  EXPECT_NE(locks.find("\"life_time\":0,\"auto_delete\":false,\"session_id\":\"\","
                       "\"group_schedule\":501,\"rooms_schedule\":12,\"ref1\":501,\"ref2\":12}]}"),
            std::string::npos)
      << locks;

  std::string locks2 = Body("/api/locks2/");
  EXPECT_NE(locks2.find("\"locks2\":[{\"id\":1,\"client_id\":1,\"comp_name\":\"РЕЦЕПЦИЯ-1\""),
            std::string::npos)
      << locks2;
  EXPECT_NE(locks2.find("\"schema\":1,"), std::string::npos);
  // 46368 is 12.12.2026 and 46372 is four days later, 16.12.2026; both appear as ISO dates at
  // midnight.
  EXPECT_NE(locks2.find("\"int1\":101,\"int2\":0,\"date1\":\"2026-12-12T00:00:00\","
                        "\"date2\":\"2026-12-16T00:00:00\",\"param_str\":\"Заезд\"}]}"),
            std::string::npos)
      << locks2;

  std::string subscriptions = Body("/api/subscriptions/");
  EXPECT_NE(subscriptions.find("{\"subscriptions\":[{\"id\":1,\"client_id\":1,\"kind\":3,"),
            std::string::npos)
      << subscriptions;
  // The 1 waiting is B's change, which A has not fetched. The broadcast list numbers its entries
  // separately and starts at 1 again.
  EXPECT_NE(subscriptions.find("\"param_str\":\"\",\"waiting\":1}],\"broadcast_subscriptions\":"
                               "[{\"id\":1,\"client_id\":2,\"kind\":7,"),
            std::string::npos)
      << subscriptions;
}

// name{labels} -> value of every sample line; fails on a line that is not a sample.
std::map<std::string, double> ParseMetrics(const std::string& text) {
  // Group 1 is the name with its labels and group 4 the value; groups 2 and 3 serve only the label
  // list, and group 5 the exponent. A new pair of brackets before the value would shift the number
  // used below.
  static const std::regex kSample(
      R"(([a-zA-Z_:][a-zA-Z0-9_:]*(\{[a-zA-Z_]+="[^"\\]*"(,[a-zA-Z_]+="[^"\\]*")*\})?) )"
      R"(([-+]?[0-9.]+([eE][-+]?[0-9]+)?|\+Inf|NaN))");
  static const std::regex kComment(R"(# (HELP|TYPE) [a-zA-Z_:][a-zA-Z0-9_:]* .+)");
  std::map<std::string, double> samples;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch match;
    if (std::regex_match(line, kComment)) continue;
    // HELP and TYPE lines were skipped above, so whatever fails here, even an empty line, is
    // reported, and the loop goes on to show further bad lines.
    if (!std::regex_match(line, match, kSample)) {
      ADD_FAILURE() << "not a metrics line: " << line;
      continue;
    }
    // stod also reads "+Inf" and "NaN", which the pattern lets through. A repeated key keeps its
    // last value.
    samples[match[1]] = std::stod(match[4]);
  }
  return samples;
}

TEST_F(ApiTest, MetricsCountWhatHappened) {
  HttpGetReply reply = HttpGet(server_.http_port(), "/api/metrics/");
  ASSERT_EQ(reply.status, 200);
  EXPECT_NE(reply.headers.find("Content-Type: text/plain; version=0.0.4"), std::string::npos);
  std::map<std::string, double> m = ParseMetrics(reply.body);
  // Counts both attempts, granted and refused; the two lock counters below split them into 1 and
  // 1.
  EXPECT_EQ(m["grevik_commands_total{command=\"LOCK\"}"], 2);
  EXPECT_EQ(m["grevik_commands_total{command=\"HELO\"}"], 2);
  EXPECT_EQ(m["grevik_command_duration_seconds_count{command=\"LOCK\"}"], 2);
  // Histogram buckets are cumulative, so the +Inf bucket must equal the count above.
  EXPECT_EQ(m["grevik_command_duration_seconds_bucket{command=\"LOCK\",le=\"+Inf\"}"], 2);
  EXPECT_EQ(m["grevik_locks_granted_total{kind=\"record\"}"], 1);
  EXPECT_EQ(m["grevik_locks_refused_total{kind=\"record\"}"], 1);
  EXPECT_EQ(m["grevik_locks_granted_total{kind=\"interval\"}"], 1);
  EXPECT_EQ(m["grevik_changes_queued_total"], 1);
  // A never asked for its waiting change, so it is queued but not delivered.
  EXPECT_EQ(m["grevik_changes_delivered_total"], 0);
  // A lower bound is enough: the two workstations are sure to be there, and other connections may
  // be counted too.
  EXPECT_GE(m["grevik_connections_accepted_total"], 2);
  EXPECT_GT(m["grevik_received_bytes_total"], 0);
  EXPECT_GT(m["grevik_sent_bytes_total"], 0);
  EXPECT_GT(m["grevik_log_lines_written_total"], 0);
  // From here on the values are present states, such as clients and locks held now, and no longer
  // running totals.
  EXPECT_EQ(m["grevik_clients"], 2);
  EXPECT_EQ(m["grevik_locks{kind=\"interval\"}"], 1);
  EXPECT_EQ(m["grevik_queued_changes{kind=\"targeted\"}"], 1);
  EXPECT_GT(m["grevik_resident_memory_bytes"], 0);
  EXPECT_EQ(m["grevik_build_info{version=\"2.3.20.3\"}"], 1);
}

// For monitors and load balancers: 200 while both listeners serve.
TEST_F(ApiTest, HealthAnswersWhileBothListenersServe) {
  HttpGetReply reply = HttpGet(server_.http_port(), "/api/health");
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.headers.find("Content-Type: application/json"), std::string::npos);
  EXPECT_EQ(reply.body, "{\"status\":\"ok\"}");
}

TEST_F(ApiTest, OddPathsGetTheRoutersReplies) {
  // 20005 characters in all, long enough that the HTTP library may refuse the request line before
  // the router sees it.
  const std::string long_path = "/api/" + std::string(20000, 'x');
  const struct {
    std::string target;
    int status;
  } cases[] = {
      {"/api/status/?refresh=1&x=%00", 200},
      {"/API/LOCKS", 200},
      {"/api/locks/%2e%2e/%2e%2e/etc/passwd", 404},
      {"/api/nothing/", 405},
      {"/api/%ff%fe/<script>", 405},
      {long_path, 405},
  };
  // Letter case, a missing final slash and a query string do not matter to a known path. Unknown
  // names under "/api/" get 405. The encoded dots climb two levels from "/api/locks/" and so leave
  // "/api/", which gives 404.
  for (const auto& c : cases) {
    HttpGetReply reply = HttpGet(server_.http_port(), c.target);
    // A request line the HTTP library finds too long gets its own error, never a crash.
    if (c.target == long_path && reply.status != 405) continue;
    EXPECT_EQ(reply.status, c.status) << c.target.substr(0, 60);
  }
  // An ordinary request afterwards shows that the odd ones left the server working.
  EXPECT_EQ(HttpGet(server_.http_port(), "/api/status/").status, 200);
}

TEST(ApiSwitchTest, ApiZeroLeavesEveryApiPathAt405) {
  // With Api=0 even a path that otherwise answers 200 gets the reply for an unknown API path, so a
  // client cannot tell the switch from a wrong name.
  ServerProcess server("", "Api=0\r\n");
  ASSERT_TRUE(server.Start());
  ASSERT_TRUE(server.WaitForHttp());
  HttpGetReply reply = HttpGet(server.http_port(), "/api/status/");
  EXPECT_EQ(reply.status, 405);
  EXPECT_EQ(reply.body, "{\"error\":\"Unknown API path\"}");
  EXPECT_EQ(server.Stop(), 0);
}

TEST(ApiSwitchTest, BlackListedAddressGets403) {
  ServerProcess server("[PellaroBlackList]\r\n127.0.0.1=1\r\n");
  ASSERT_TRUE(server.Start());
  ASSERT_TRUE(server.WaitForHttp());
  HttpGetReply reply = HttpGet(server.http_port(), "/api/clients/");
  EXPECT_EQ(reply.status, 403);
  EXPECT_NE(reply.headers.find("Content-Type: application/json"), std::string::npos);
  EXPECT_EQ(reply.body, "{\"error\":\"Forbidden\"}");
  // Outside "/api/" the list changes nothing.
  EXPECT_EQ(HttpGet(server.http_port(), "/nothing").status, 404);
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace grevik
