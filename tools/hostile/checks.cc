// Checks 3 to 6: an unwritable connection list file, forged log lines, unreadable configured
// reply headers and the queues of departed subscriptions.
#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <functional>
#include <memory>
#include <random>

#include "client/grevik_client.h"
#include "hostile.h"
#include "support/param_text.h"

namespace grevik::hostile {
namespace {

namespace http = boost::beast::http;

// What an attack found while the server ran, for its check.
struct Findings {
  // tries and failures are filled by Tally, lines by ForgedLines, count and last by
  // DepartedQueues. Attack and check share one object through a shared_ptr, because each lambda
  // keeps its own copy of what it captures.
  int tries = 0;
  int failures = 0;
  int64_t count = 0;
  int64_t last = 0;
  std::vector<std::string> lines;
};

std::string Verdict(bool pass, const std::string& detail) {
  return (pass ? "PASS: " : "FAIL: ") + detail;
}

// Runs attempt n = 0 .. times - 1; an attempt that answers false or throws is a failure.
void Tally(Findings& found, int times, const std::function<bool(int)>& attempt) {
  // tries goes up in the loop header, outside the try block, so an attempt that throws is counted
  // as well.
  for (int n = 0; n < times; ++n, ++found.tries) {
    try {
      found.failures += !attempt(n);
    } catch (const std::exception&) {
      ++found.failures;
    }
  }
}

// "19/20"
std::string Succeeded(const Findings& found) {
  return std::to_string(found.tries - found.failures) + "/" + std::to_string(found.tries);
}

int CountContaining(const std::vector<std::string>& lines, std::string_view part) {
  int count = 0;
  // Adds one per matching line, however often part occurs in it.
  for (const std::string& line : lines) count += line.find(part) != std::string::npos;
  return count;
}

// A check: measured only briefly after its attack.
Scenario CheckScenario(std::string name, std::string title, ServerProcess::Settings settings) {
  Scenario s;
  s.name = std::move(name);
  s.title = std::move(title);
  s.settings = std::move(settings);
  s.measure_after = false;
  return s;
}

// Check 3: registrations, their updates and disconnects with the connection list file a folder
// (the log folder beside the program).
Scenario UnwritableList() {
  auto found = std::make_shared<Findings>();
  Scenario s = CheckScenario("3", "3: ConnectList.txt is a folder", {{"ConnectListFile", "LOG"}});
  s.attack = [found](ServerProcess& server) {
    Tally(*found, 20, [&server](int n) {
      GrevikClient client;
      client.Connect("127.0.0.1", server.port());
      const auto helo =
          client.Request("HELO", "VERSION=2.3&COMPUTE=C" + std::to_string(n) + "&USER=u", true);
      // A missing reply gives -1 here, and an update reply without INT gives -1 too. The two would
      // compare equal below, so id > 0 is tested as well.
      const int32_t id = helo ? GetInt(*helo, "INT", -1) : -1;
      const auto update =
          client.Request("HELO_UPD", "CLIENTID=" + std::to_string(id) + "&USER=v", true);
      // Even n say BYE and odd n just drop the client, so both ways of leaving get ten of the
      // twenty tries.
      if (n % 2 == 0) client.Send("BYE", "", true);
      return id > 0 && update && GetInt(*update, "INT", -1) == id;
    });
  };
  s.check = [found](ServerProcess& server) {
    // All 20 clients register and update, yet exactly one log line is wanted: the failure has to
    // be reported, but not again for each change.
    const int logged = CountContaining(server.LinesOfFiles("/LOG/"), "WriteConnectListFile");
    return Verdict(
        found->failures == 0 && logged == 1,
        Succeeded(*found) + " HELO+HELO_UPD answered, " + std::to_string(logged) + " log line(s)");
  };
  return s;
}

// Check 4: CR and LF from the network never start a line of the log, a traffic file or the
// connection list.
Scenario ForgedLines() {
  constexpr std::string_view kForged = "14.12.2026 00:00:00 000000000 0000> FORGED";
  auto found = std::make_shared<Findings>();
  Scenario s =
      CheckScenario("4", "4: forged log lines (CR, LF)", {{"LEVEL", "10"}, {"DEBUGLEVEL", "10"}});
  s.attack = [found, kForged](ServerProcess& server) {
    // Inside parameters the line break travels as the text #13;#10;, while the raw NOPE line below
    // carries a real CR. A real LF there would end the request line.
    const std::string forged = "evil#13;#10;" + std::string(kForged) + " LINE";
    GrevikClient client;
    client.Connect("127.0.0.1", server.port());
    client.Request("HELO", "VERSION=2.3&COMPUTE=INJ&USER=" + forged, true);
    client.Request("SUBSCRIBE", "ClientID=1&Kind=5&ParamStr=" + forged, true);
    client.Send("CHANGE", "ClientID=1&Kind=5&ParamStr=" + forged, true);
    client.SendRawLine("NOPE\r" + std::string(kForged) + " LINE");
    client.Request("PING", "", true);
    // Gives the server time to write its files. The connection list is read here, while the client
    // is still registered, because check runs only after the server has stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    found->lines = server.LinesOfFiles("ConnectList");
  };
  s.check = [found, kForged](ServerProcess& server) {
    std::vector<std::string> lines = found->lines;
    for (const char* part : {"/LOG/", "/LOGS/"}) {
      // LinesOfFiles returns a temporary that lives as long as the loop, so its strings can be
      // moved out.
      for (std::string& line : server.LinesOfFiles(part)) lines.push_back(std::move(line));
    }
    int forged = 0;
    // rfind with position 0 matches only at the start of a line. LinesOfFiles splits at CR or LF,
    // so a break that reached a file unescaped would leave the forged text exactly there.
    for (const std::string& line : lines) forged += line.rfind(kForged, 0) == 0;
    // The first pattern finds breaks sent in parameters, the second the lone CR of the raw line;
    // neither text contains the other. At least one hit is required, otherwise a run that logged
    // nothing would pass.
    const int escaped =
        CountContaining(lines, "#13;#10;14.12.2026") + CountContaining(lines, "#13;14.12.2026");
    return Verdict(forged == 0 && escaped > 0, std::to_string(forged) + " forged line(s), " +
                                                   std::to_string(escaped) + " escaped");
  };
  return s;
}

// 200 lines of random bytes shaped name=value, and three plainly faulty headers.
std::string GarbageHeaders() {
  // The fixed seed yields the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(11);
  auto bytes = [&random](int n) {
    std::string text;
    while (static_cast<int>(text.size()) < n) {
      // The result lies between 1 and 255, never NUL. The characters dropped below would break the
      // line or its name=value shape, so the loop draws until n others are collected.
      const char c = static_cast<char>(random() % 255 + 1);
      if (c != '\r' && c != '\n' && c != '=' && c != '[' && c != ';') text += c;
    }
    return text;
  };
  // The text becomes the value of X-Served-By, so Grevik completes that line as the good header
  // and each CR LF starts a further line of the settings.
  std::string lines = "Grevik\r\nBad Name=1\r\nX-Control=a\x01z\r\nX-Nul=a";
  // Appended as a single char, since a NUL within the literal would end the string there.
  lines += '\0';
  lines += "z";
  for (int n = 0; n < 200; ++n) lines += "\r\nX" + bytes(8) + "=" + bytes(16);
  return lines;
}

// Check 5: every reply parses with the configured good header and without the bad ones.
Scenario BadHeaders() {
  auto found = std::make_shared<Findings>();
  Scenario s =
      CheckScenario("5", "5: [ResponseHeaders] garbage", {{"X-Served-By", GarbageHeaders()}});
  s.attack = [found](ServerProcess& server) {
    Tally(*found, 20, [&server](int) {
      boost::asio::io_context io;
      boost::asio::ip::tcp::socket socket(io);
      socket.connect(
          {boost::asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(server.http_port())});
      http::request<http::empty_body> request(http::verb::get, "/", 11);
      http::write(socket, request);
      boost::beast::flat_buffer buffer;
      http::response<http::string_body> response;
      // Throws when the reply does not parse, which Tally counts as a failure. A reply without the
      // header yields an empty value below and fails too.
      http::read(socket, buffer, response);
      return response["X-Served-By"] == "Grevik";
    });
  };
  s.check = [found](ServerProcess& server) {
    const int logged = CountContaining(server.LinesOfFiles("/LOG/"), "ResponseHeaders:");
    // One log line per reply is expected, 20 for 20 tries, not one per faulty header.
    return Verdict(
        found->failures == 0 && logged == found->tries,
        Succeeded(*found) + " replies parse, " + std::to_string(logged) + " log line(s)");
  };
  return s;
}

// Check 6: 200 subscribers leave with 20 changes of 1 kB each waiting; the server keeps at most
// DepartedChangeCount of them, the newest, for the catch-up.
Scenario DepartedQueues() {
  constexpr int kSubscribers = 200;
  constexpr int kChangesEach = 20;
  // 200 x 20 = 4,000 changes are queued and 1,000 stay, which is the full queues of the last 50
  // subscribers.
  constexpr int kKept = 1000;
  auto found = std::make_shared<Findings>();
  Scenario s = CheckScenario("6", "6: departed subscription queues",
                             {{"DepartedChangeCount", std::to_string(kKept)}, {"LEVEL", "4"}});
  s.attack = [found](ServerProcess& server) {
    GrevikClient publisher;
    publisher.Connect("127.0.0.1", server.port());
    publisher.Request("HELO", "VERSION=2.3&COMPUTE=PUB&USER=p", true);
    const std::string text(1000, 'P');
    std::vector<int32_t> subscriptions;
    for (int n = 0; n < kSubscribers; ++n) {
      // Lives for one pass of the loop, so it leaves only after its 20 changes were sent, without
      // having polled for them.
      GrevikClient subscriber;
      subscriber.Connect("127.0.0.1", server.port());
      const auto helo = subscriber.Request("HELO", "VERSION=2.3&COMPUTE=SUB&USER=s", true);
      const std::string id = std::to_string(helo ? GetInt(*helo, "INT", 0) : 0);
      const auto subscribed = subscriber.Request("SUBSCRIBE", "ClientID=" + id + "&Kind=5", true);
      subscriptions.push_back(subscribed ? GetInt(*subscribed, "INT", 0) : 0);
      for (int c = 0; c < kChangesEach; ++c) {
        publisher.Send("CHANGE",
                       "ClientID=1&Kind=5&ClaimID=" + std::to_string(c + 1) + "&ParamStr=" + text,
                       true);
      }
      // Waits for an answer after the unanswered CHANGE lines, so that the server has read them
      // before the subscriber leaves.
      publisher.Request("PING", "", true);
    }
    // A maintenance cycle (every 10 s) bounds what waits.
    std::this_thread::sleep_for(std::chrono::seconds(11));
    GrevikClient back;
    back.Connect("127.0.0.1", server.port());
    back.Request("HELO", "VERSION=2.3&COMPUTE=SUB&USER=s", true);
    for (int32_t id : subscriptions) {
      const auto reply = back.Request("ISCHANGE", "SubscribeID=" + std::to_string(id), true);
      const std::string claims = reply ? GetStr(*reply, "STR") : "";
      // The reply lists claims separated by commas: 20 claims have 19 commas, giving 20. Empty
      // text has to be handled apart, or it would count as one.
      const int64_t items = claims.empty() ? 0 : 1 + std::count(claims.begin(), claims.end(), ',');
      found->count += items;
      found->last = items;  // ends as the last subscriber's catch-up
    }
  };
  s.check = [found](ServerProcess& server) {
    const int logged = CountContaining(server.LinesOfFiles("/LOG/"), "DropDepartedChanges");
    // The total must be exactly 1,000. The last subscriber's full 20 shows that the newest were
    // kept, and the log line that the server reported the drop.
    return Verdict(found->count == kKept && found->last == kChangesEach && logged > 0,
                   std::to_string(kSubscribers * kChangesEach) + " queued, " +
                       std::to_string(found->count) + " kept, newest " +
                       std::to_string(found->last) + "/" + std::to_string(kChangesEach) +
                       " caught up");
  };
  return s;
}

}  // namespace

std::vector<Scenario> Checks(const Options&) {
  return {UnwritableList(), ForgedLines(), BadHeaders(), DepartedQueues()};
}

}  // namespace grevik::hostile
