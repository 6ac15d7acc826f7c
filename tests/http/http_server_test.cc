#include "http/http_server.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "i18n/text_table.h"
#include "support/settings.h"
#include "testing/capture_log.h"
#include "testing/temp_folder.h"

namespace grevik {
namespace {

namespace http = boost::beast::http;
namespace fs = std::filesystem;
using boost::asio::ip::tcp;
using Response = http::response<http::string_body>;
using namespace std::chrono_literals;

constexpr char kInlineNotFound[] = "<html><body><h1>404 NOT FOUND</h1></body></html>";

// One client connection to the server under test.
class Client {
 public:
  // The connect returns once the TCP handshake is done, which can be before the server has
  // accepted the connection. A constructed Client alone therefore does not prove that the server
  // has counted it.
  explicit Client(unsigned short port) : socket_(io_) {
    socket_.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
  }

  Response Send(http::verb method, const std::string& target, const std::string& body = "") {
    http::request<http::string_body> request(method, target, 11);
    request.set(http::field::host, "localhost");
    request.set(http::field::user_agent, "grevik-test");
    if (!body.empty()) request.body() = body;
    // prepare_payload derives Content-Length from the body, so the body must be set before it.
    request.prepare_payload();
    http::write(socket_, request);
    return Receive(method == http::verb::head);
  }
  Response Get(const std::string& target) { return Send(http::verb::get, target); }

  // Raw bytes allow requests that the library would not build, such as half a header or a body
  // shorter than its Content-Length.
  void SendRaw(const std::string& bytes) {
    boost::asio::write(socket_, boost::asio::buffer(bytes));
  }

  Response Receive(bool head = false) {
    http::response_parser<http::string_body> parser;
    // A reply to HEAD announces a length but carries no body; without the skip the parser would
    // wait for bytes that never come.
    parser.skip(head);
    // Bytes read past the end of this reply stay in buffer_ for the next call, which is why the
    // buffer belongs to the client and not to this method.
    http::read(socket_, buffer_, parser);
    return parser.release();
  }

  // True when the server has closed the connection (nothing more arrives).
  bool ServerClosed() {
    boost::system::error_code error;
    char byte;
    // Bytes left in the buffer mean that something did arrive, so this is not a plain close. With
    // an empty buffer the read below blocks until a byte or the close comes; use it only where a
    // close is expected.
    if (buffer_.size() > 0) return false;
    boost::asio::read(socket_, boost::asio::buffer(&byte, 1), error);
    return error == boost::asio::error::eof || error == boost::asio::error::connection_reset;
  }

  // Everything the server sends until it closes.
  std::string ReadToEnd() {
    // Starts with what an earlier Receive read too far. A flat_buffer keeps its bytes in one
    // piece, so a single pointer and size cover them.
    std::string all(static_cast<const char*>(buffer_.data().data()), buffer_.size());
    char chunk[4096];
    boost::system::error_code error;
    for (;;) {
      size_t n = socket_.read_some(boost::asio::buffer(chunk), error);
      // An orderly close and a reset both end the loop, so the caller learns what arrived but not
      // how the connection ended.
      if (error) return all;
      all.append(chunk, n);
    }
  }

  // Reads the first bytes that arrive and drops them.
  void ReadSome() {
    char chunk[4096];
    // This read goes past buffer_, so a later Receive would begin in the middle of a reply. Follow
    // it with ReadToEnd instead.
    socket_.read_some(boost::asio::buffer(chunk));
  }

  // True when the server closes the connection within wait; *received gets what came before.
  bool ClosedWithin(std::chrono::milliseconds wait, std::string* received = nullptr) {
    // ReadToEnd has no time limit, so it runs on another thread while this one waits with a limit.
    auto all = std::async(std::launch::async, [this] { return ReadToEnd(); });
    if (all.wait_for(wait) != std::future_status::ready) {
      boost::system::error_code ignored;
      socket_.shutdown(tcp::socket::shutdown_both, ignored);  // ends the read
      // The reading thread uses this object's socket and buffer, so it must have finished before
      // the method returns.
      all.get();
      return false;
    }
    if (received) *received = all.get();
    return true;
  }

  // The server sees this number as the peer's port, which lets a test find its own connection in
  // the log.
  unsigned short LocalPort() const { return socket_.local_endpoint().port(); }
  void Close() { socket_.close(); }

 private:
  boost::asio::io_context io_;
  tcp::socket socket_;
  boost::beast::flat_buffer buffer_;
};

class HttpServerTest : public ::testing::Test {
 protected:
  // The work guard keeps run() from returning while there is nothing to do; the threads start
  // before any server exists.
  HttpServerTest() : work_(io_.get_executor()) {
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
    wwwroot_ = folder_.Path() + "wwwroot";
    folder_.Write("wwwroot/index.html", "<p>index</p>");
    folder_.Write("wwwroot/style.css", "body{}");
    folder_.Write("wwwroot/docs/readme.txt", "read me");
    folder_.Write("wwwroot/space name.txt", "spaced");
    folder_.Write("secret.txt", "secret");
  }
  ~HttpServerTest() override {
    // The server goes first, while the io threads still run and can finish its handlers. Only then
    // may run() end, and the threads must be joined before the io_context they use is destroyed.
    server_.reset();
    work_.reset();
    io_.stop();
    for (std::thread& thread : threads_) thread.join();
  }

  // Starts the server with these settings lines (BindingPort 0 unless given).
  void Start(const std::string& settings) {
    // Each start gets a file name of its own, also within one test, so a second server never reads
    // the settings of the one before.
    static int generation = 0;
    std::string ini = folder_.Path() + "grevik" + std::to_string(++generation) + ".ini";
    // Lines without an [HTTPServer] section are put behind a default one, so KeepAlive=1 lands in
    // that section. Port 0 lets the system pick a free port, which Port() then returns.
    std::string text = settings.find("[HTTPServer]") == std::string::npos
                           ? "[HTTPServer]\r\nBindingIp=127.0.0.1\r\nBindingPort=0\r\n" + settings
                           : settings;
    folder_.Write(ini, text);
    SetIniFileName(ini);
    // On a second Start in the same test, emplace destroys the earlier server before it builds the
    // new one.
    server_.emplace(io_, wwwroot_);
    // Controllers and the bound are set before the server starts, so even the first request meets
    // them.
    for (auto& c : controllers_) {
      server_->AddController(c.prefix, c.controller, "application/json", c.lane);
    }
    if (bound_) server_->SetOutputBound(bound_->try_add, bound_->remove);
    server_->StartHTTPServer();
  }
  unsigned short Port() const { return server_->Port(); }

  CaptureLog log_{CaptureLog::Install::kAsGlobal};
  TempFolder folder_;
  std::string wwwroot_;
  struct Controller {
    std::string prefix;
    ApiController controller;
    // A test that gives only a prefix and a function gets the long lane; short answers must ask
    // for theirs.
    ApiLane lane = ApiLane::kLong;
  };
  struct Bound {
    HeldBytes::TryAdd try_add;
    HeldBytes::Remove remove;
  };
  std::vector<Controller> controllers_;
  std::optional<Bound> bound_;
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::vector<std::thread> threads_;
  std::optional<HttpServer> server_;
};

TEST_F(HttpServerTest, ServesFilesWithTheirContentType) {
  folder_.Write("wwwroot/api", "file named api");
  Start("");
  ASSERT_TRUE(server_->Active());
  struct Case {
    const char* target;
    const char* type;
    const char* body;
  };
  // The query is cut off and %20 is decoded before the file is looked up: /index.html?x=1 finds
  // index.html, and /space%20name.txt finds "space name.txt".
  const Case cases[] = {
      {"/", "text/html", "<p>index</p>"},
      {"/index.html?x=1", "text/html", "<p>index</p>"},
      {"/style.css", "text/css", "body{}"},
      {"/docs/readme.txt", "text/plain", "read me"},
      {"/space%20name.txt", "text/plain", "spaced"},
      {"/api", "application/octet-stream", "file named api"},  // files win over controllers
  };
  for (const Case& c : cases) {
    Response response = Client(Port()).Get(c.target);
    EXPECT_EQ(response.result_int(), 200) << c.target;
    EXPECT_EQ(response.reason(), "OK") << c.target;
    EXPECT_EQ(response[http::field::content_type], c.type) << c.target;
    EXPECT_EQ(response[http::field::content_length], std::to_string(strlen(c.body))) << c.target;
    EXPECT_EQ(response.body(), c.body) << c.target;
  }
}

TEST_F(HttpServerTest, FoldersAndMissingFilesGetThe404Page) {
  folder_.Write("wwwroot/404.html", "<p>custom 404</p>");
  Start("");
  // docs is a real folder that holds only readme.txt. With or without the final slash it is
  // answered like a missing file, not with a listing.
  for (const char* target : {"/docs/", "/docs", "/nothing"}) {
    Response response = Client(Port()).Get(target);
    EXPECT_EQ(response.result_int(), 404) << target;
    EXPECT_EQ(response.reason(), "Not Found") << target;
    EXPECT_EQ(response[http::field::content_type], "text/html") << target;
    EXPECT_EQ(response.body(), "<p>custom 404</p>") << target;
  }
}

TEST_F(HttpServerTest, InlineNotFoundPageWithoutIndexOr404File) {
  fs::remove(fs::path(wwwroot_) / "index.html");
  Start("");
  for (const char* target : {"/", "/nothing.html"}) {
    Response response = Client(Port()).Get(target);
    EXPECT_EQ(response.result_int(), 404) << target;
    EXPECT_EQ(response[http::field::content_type], "text/html") << target;
    EXPECT_EQ(response.body(), kInlineNotFound) << target;
  }
  // Even the whole folder may vanish while the server runs; the inline page needs no file, so
  // there is still something to send.
  fs::remove_all(wwwroot_);
  EXPECT_EQ(Client(Port()).Get("/style.css").body(), kInlineNotFound);
}

TEST_F(HttpServerTest, ApiPathsWithoutControllerGet405WithAJsonError) {
  Start("");
  for (const char* target : {"/api", "/API/anything/", "/api/x?y=1"}) {
    Response response = Client(Port()).Get(target);
    EXPECT_EQ(response.result_int(), 405) << target;
    // The server writes this reason itself: the router's own ResponseText for the same case is
    // spelled "Method Not Allowed".
    EXPECT_EQ(response.reason(), "Method not allowed") << target;
    EXPECT_EQ(response[http::field::content_type], "application/json") << target;
    EXPECT_EQ(response.body(), kUnknownApiJson) << target;
    EXPECT_EQ(response[http::field::content_length], std::to_string(strlen(kUnknownApiJson)));
  }
}

TEST_F(HttpServerTest, ControllersAnswer200Or500) {
  controllers_.emplace_back("/api/status/",
                            [](const std::string&) { return std::string("{\"clients\":0}"); });
  controllers_.emplace_back("/api/fail/", [](const std::string&) -> std::string {
    throw std::runtime_error("no table");
  });
  Start("");
  Response ok = Client(Port()).Get("/API/Status");
  EXPECT_EQ(ok.result_int(), 200);
  EXPECT_EQ(ok.reason(), "OK");
  EXPECT_EQ(ok[http::field::content_type], "application/json");
  EXPECT_EQ(ok.body(), "{\"clients\":0}");

  Response failed = Client(Port()).Get("/api/fail/1");
  EXPECT_EQ(failed.result_int(), 500);
  // The exception's text "no table" stays out of the reply; the client sees only the standard
  // reason and an empty body.
  EXPECT_EQ(failed.reason(), "Internal Server Error");
  EXPECT_EQ(failed[http::field::content_type], "application/json");
  EXPECT_EQ(failed.body(), "");
  EXPECT_NE(log_.Text().find("PROCNAME=CallApiController./api/fail/1/;"), std::string::npos);
}

// A controller copies under the registry's lock and waits for its body: the io threads that
// serve the workstations must never be the ones waiting.
TEST_F(HttpServerTest, ControllersRunOffTheIoThreads) {
  std::promise<std::thread::id> ran_on;
  controllers_.emplace_back("/api/where/", [&](const std::string&) {
    // A promise can be set only once, so this controller must be asked for one request only; a
    // second call would throw.
    ran_on.set_value(std::this_thread::get_id());
    return std::string("{}");
  });
  Start("");
  EXPECT_EQ(Client(Port()).Get("/api/where/").result_int(), 200);
  const std::thread::id controller_thread = ran_on.get_future().get();
  for (const std::thread& io_thread : threads_) EXPECT_NE(controller_thread, io_thread.get_id());
}

// Connections that send nothing, half a header or a short body, or stay idle after a reply,
// are closed once their deadline passes.
TEST_F(HttpServerTest, EveryWaitForTheClientHasADeadline) {
  struct Case {
    const char* name;
    std::string settings;
    std::string bytes;
    bool get_first;
  };
  // Each case sets the deadline under test to 100 ms and the others it names to a minute, so a
  // close within the five seconds allowed below points to the right one. The short body announces
  // ten bytes and sends three, which leaves the server waiting for seven.
  const Case cases[] = {
      {"nothing", "IdleTimeout=100\r\nHeaderTimeout=60000\r\nBodyTimeout=60000\r\n", "", false},
      {"half a header", "IdleTimeout=60000\r\nHeaderTimeout=100\r\nBodyTimeout=60000\r\n",
       "GET / HTTP/1.1\r\nHost: x\r\n", false},
      {"short body", "IdleTimeout=60000\r\nHeaderTimeout=60000\r\nBodyTimeout=100\r\n",
       "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc", false},
      {"idle after a reply", "KeepAlive=1\r\nIdleTimeout=100\r\nHeaderTimeout=60000\r\n", "", true},
  };
  for (const Case& c : cases) {
    Start(c.settings);
    Client client(Port());
    if (c.get_first) {
      EXPECT_EQ(client.Get("/style.css").result_int(), 200) << c.name;
    }
    if (!c.bytes.empty()) client.SendRaw(c.bytes);
    EXPECT_TRUE(client.ClosedWithin(5s)) << c.name;
  }
}

// A reader that stops reading a long body is dropped once sending makes no progress.
TEST_F(HttpServerTest, AReaderThatDoesNotReadIsDropped) {
  // 32 << 20 is 33554432 bytes, far more than the socket buffers hold, so the send must stall when
  // nobody reads.
  const std::string big(32 << 20, 'x');
  controllers_.push_back({"/api/big/", [&](const std::string&) { return big; }});
  Start("SendTimeout=200\r\n");
  Client client(Port());
  client.SendRaw("GET /api/big/ HTTP/1.1\r\nHost: x\r\n\r\n");
  // Nothing may be read before this line appears, because reading would let the send go on and
  // restart its progress.
  EXPECT_TRUE(log_.WaitFor("closed due to a timeout"));
  // Bytes already in the socket buffers still arrive, but even with the reply's header they stay
  // below the length of the body.
  EXPECT_LT(client.ReadToEnd().size(), big.size());
}

// Long reply bodies count against the bodies' bound: past it a long one gets 503 at once, a
// short one still goes out, and a body sent gives its room back.
TEST_F(HttpServerTest, LongBodiesWaitForRoomInTheBound) {
  const std::string big(32 << 20, 'x');  // more than the sockets' buffers take
  controllers_.push_back({"/api/big/", [&](const std::string&) { return big; }});
  controllers_.push_back(
      {"/api/status/", [](const std::string&) { return std::string("{}"); }, ApiLane::kShort});
  // One body of 32 MB fits into 40, two would need 64, so the second is refused while the first is
  // still being sent.
  Start("MaxHeldMB=40\r\n");
  Client holder(Port());
  holder.SendRaw("GET /api/big/ HTTP/1.1\r\nHost: x\r\n\r\n");
  holder.ReadSome();  // its body is counted by now
  Response busy = Client(Port()).Get("/api/big/");
  EXPECT_EQ(busy.result_int(), 503);
  EXPECT_EQ(busy[http::field::retry_after], "1");
  EXPECT_EQ(busy[http::field::content_type], "application/json");
  // Cutting the body to 100 characters keeps a failure from printing 32 MB of text.
  EXPECT_EQ(busy.body().substr(0, 100), "{\"error\":\"Server busy, try again\"}");
  EXPECT_EQ(Client(Port()).Get("/api/status/").result_int(), 200);
  holder.ReadToEnd();
  EXPECT_EQ(Client(Port()).Get("/api/big/").body().size(), big.size());
}

// The server-wide bound takes a body only when it has room, and gets every byte back.
TEST_F(HttpServerTest, BodiesCountAgainstTheServerWideBound) {
  std::atomic<int64_t> counted{0};
  // The bound here is 1000 bytes: a body of 100000 is refused, one of 500 fits. A refusal adds
  // nothing, so the server must not give that body back; if it did, counted would end below zero.
  bound_ = Bound{[&](size_t n) {
                   if (counted + static_cast<int64_t>(n) > 1000) return false;
                   counted += static_cast<int64_t>(n);
                   return true;
                 },
                 [&](size_t n) { counted -= static_cast<int64_t>(n); }};
  controllers_.push_back(
      {"/api/big/", [](const std::string&) { return std::string(100000, 'b'); }});
  controllers_.push_back({"/api/small/", [](const std::string&) { return std::string(500, 's'); }});
  Start("");
  EXPECT_EQ(Client(Port()).Get("/api/big/").result_int(), 503);
  Client client(Port());
  EXPECT_EQ(client.Get("/api/small/").body().size(), 500u);
  EXPECT_TRUE(client.ServerClosed());  // after the body was given back
  EXPECT_EQ(counted, 0);
}

// A request body takes its room when its header arrives; a body that finds none gets 503.
TEST_F(HttpServerTest, RequestBodiesCountAgainstTheBound) {
  // The holder's body must be counted first: a small body that got in before it would leave
  // no room for the holder instead.
  std::atomic<bool> holder_counted{false};
  // This bound refuses nothing and only watches for the holder's size, so the 503 below must come
  // from MaxHeldMB.
  bound_ = Bound{[&](size_t n) {
                   if (n == 1500000) holder_counted = true;
                   return true;
                 },
                 [](size_t) {}};
  // The holder's 1500000 bytes exceed the whole bound of 1 MB, yet they get in while nothing else
  // is held; after that not even three bytes fit. MaxBodyKB is raised so that the announced length
  // itself is accepted. The holder sends only "abc", so its body stays unfinished and keeps its
  // room.
  Start("MaxHeldMB=1\r\nMaxBodyKB=2048\r\n");
  Client holder(Port());
  holder.SendRaw("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 1500000\r\n\r\nabc");
  // Waits at most 500 times 10 ms, about five seconds, so a server that never counts the body
  // fails the test instead of hanging it.
  for (int i = 0; i < 500 && !holder_counted; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(holder_counted);
  Client other(Port());
  other.SendRaw("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc");
  EXPECT_EQ(other.ReadToEnd().rfind("HTTP/1.1 503 ", 0), 0u);
}

// Past the cap the connection that has waited longest for a request makes room; while none
// waits, the new one gets 503 and the close.
TEST_F(HttpServerTest, ConnectionsPastTheCapEndTheLongestIdleOrGet503) {
  std::promise<void> entered;
  std::future<void> entered_future = entered.get_future();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The slow answer is let go however the test ends, so that the server can stop.
  std::unique_ptr<std::promise<void>, void (*)(std::promise<void>*)> let_go(
      &release, [](std::promise<void>* p) { p->set_value(); });
  std::atomic<int> calls{0};
  controllers_.push_back({"/api/slow/", [&, released](const std::string&) {
                            if (calls++ == 0) entered.set_value();
                            released.wait();
                            return std::string("{}");
                          }});
  Start("KeepAlive=1\r\nMaxConnections=2\r\n");
  Client first(Port());
  Client second(Port());
  // Once a reply is written the connection waits for its next request; the client may read
  // the reply a little before that, hence the pauses.
  EXPECT_EQ(first.Get("/style.css").result_int(), 200);
  std::this_thread::sleep_for(250ms);
  EXPECT_EQ(second.Get("/style.css").result_int(), 200);
  std::this_thread::sleep_for(250ms);
  // Both wait for their next request now, the first for longer.
  Client third(Port());
  EXPECT_EQ(third.Get("/style.css").result_int(), 200);
  ASSERT_TRUE(first.ClosedWithin(5s));
  EXPECT_EQ(second.Get("/style.css").result_int(), 200);

  second.SendRaw("GET /api/slow/ HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_EQ(entered_future.wait_for(10s), std::future_status::ready);
  third.SendRaw("GET /api/slow/ HTTP/1.1\r\nHost: x\r\n\r\n");  // queued behind, not idle
  // A connection that came before the server read that request would end the third as idle.
  std::this_thread::sleep_for(250ms);
  bool refused = false;
  for (int i = 0; i < 200 && !refused; ++i) {
    std::string reply;
    Client(Port()).ClosedWithin(5s, &reply);
    refused = reply.rfind("HTTP/1.1 503 ", 0) == 0;
    if (!refused) std::this_thread::sleep_for(10ms);  // the third's request not read yet
  }
  EXPECT_TRUE(refused);
  let_go.reset();
  EXPECT_EQ(second.Receive().result_int(), 200);
  EXPECT_EQ(third.Receive().result_int(), 200);
}

TEST_F(HttpServerTest, ShortAnswersNeverWaitBehindLongOnes) {
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  controllers_.push_back({"/api/slow/", [&entered, released](const std::string&) {
                            entered.set_value();
                            released.wait();
                            return std::string("{}");
                          }});
  controllers_.push_back(
      {"/api/status/", [](const std::string&) { return std::string("{}"); }, ApiLane::kShort});
  Start("");
  Client slow(Port());
  slow.SendRaw("GET /api/slow/ HTTP/1.1\r\nHost: x\r\n\r\n");
  entered.get_future().wait();
  // The status request runs on its own thread, so if it did get stuck behind the slow one the test
  // would fail after five seconds instead of blocking here.
  auto status =
      std::async(std::launch::async, [this] { return Client(Port()).Get("/api/status/"); });
  EXPECT_EQ(status.wait_for(5s), std::future_status::ready);
  // This runs even when the wait above has failed; otherwise a status request stuck behind the
  // slow one would keep get() waiting forever.
  release.set_value();
  EXPECT_EQ(status.get().result_int(), 200);
  EXPECT_EQ(slow.Receive().result_int(), 200);
}

TEST_F(HttpServerTest, ConfiguredHeadersOnEveryReplyOnceInSectionOrder) {
  folder_.Write("wwwroot/404.html", "<p>custom 404</p>");
  // The last three lines cannot become headers: one has no "=", one has a blank in its name and
  // one has a control character in its value. They must not spoil the two good lines above them.
  Start(
      "[ResponseHeaders]\r\nX-First=one\r\nAccess-Control-Allow-Origin=*\r\nbroken line\r\n"
      "Bad Name=1\r\nX-Control=a\x01z\r\n");
  struct Case {
    http::verb method;
    const char* target;
    int status;
  };
  // The cases take different ways to a reply: a file, the router's error, the 404 page, a refused
  // method, the empty answer to POST and a HEAD.
  const Case cases[] = {{http::verb::get, "/style.css", 200},  {http::verb::get, "/api/x", 405},
                        {http::verb::get, "/nothing", 404},    {http::verb::post, "/api/x", 405},
                        {http::verb::post, "/style.css", 200}, {http::verb::head, "/", 200}};
  for (const Case& c : cases) {
    Response response = Client(Port()).Send(c.method, c.target);
    EXPECT_EQ(response.result_int(), c.status) << c.target;
    EXPECT_EQ(response.count("X-First"), 1u) << c.target;
    EXPECT_EQ(response.count("Access-Control-Allow-Origin"), 1u) << c.target;
    EXPECT_EQ(response.count("X-Control"), 0u) << c.target;
    std::vector<std::string> order;
    for (const auto& field : response) order.emplace_back(field.name_string());
    auto first = std::find(order.begin(), order.end(), "X-First");
    auto second = std::find(order.begin(), order.end(), "Access-Control-Allow-Origin");
    EXPECT_LT(first, second) << c.target;
    EXPECT_EQ(response["X-First"], "one");
    EXPECT_EQ(response["Access-Control-Allow-Origin"], "*");
  }
  // The section is read for every reply.
  folder_.Write(IniFileName(), "[HTTPServer]\r\n[ResponseHeaders]\r\nX-Later=2\r\n");
  Response later = Client(Port()).Get("/");
  EXPECT_EQ(later.count("X-First"), 0u);
  EXPECT_EQ(later["X-Later"], "2");
}

// The path names an existing file, yet none of it is sent: a POST is not answered from wwwroot.
TEST_F(HttpServerTest, PostOutsideTheApiGetsEmpty200) {
  Start("");
  Client client(Port());
  Response post = client.Send(http::verb::post, "/style.css", "{\"a\":1}");
  EXPECT_EQ(post.result_int(), 200);
  EXPECT_EQ(post[http::field::content_length], "0");
  EXPECT_EQ(post.body(), "");
}

TEST_F(HttpServerTest, HeadTellsTheLengthOfTheGet) {
  folder_.Write("wwwroot/big.txt", std::string(300000, 'b'));  // past the file cache
  controllers_.push_back({"/api/status/", [](const std::string&) { return std::string("{}"); }});
  Start("KeepAlive=1\r\n");
  // The HEAD requests share one connection, so a body sent by mistake after one of them would be
  // read as the start of the next reply.
  std::optional<Client> client(Port());
  for (const char* target : {"/style.css", "/big.txt", "/api/status", "/nothing", "/api/x"}) {
    Response get = Client(Port()).Get(target);
    Response head = client->Send(http::verb::head, target);
    EXPECT_EQ(head.result_int(), get.result_int()) << target;
    EXPECT_EQ(head[http::field::content_length], std::to_string(get.body().size())) << target;
    EXPECT_EQ(head[http::field::content_type], get[http::field::content_type]) << target;
    if (get.result_int() == 404) client.emplace(Port());  // a 404 closes
  }
}

// Every controller only reads: other methods are refused and told what is allowed.
TEST_F(HttpServerTest, OtherMethodsOnTheApiGet405WithAllow) {
  controllers_.push_back({"/api/status/", [](const std::string&) { return std::string("{}"); }});
  Start("");
  for (http::verb method : {http::verb::post, http::verb::put, http::verb::delete_,
                            http::verb::patch, http::verb::options}) {
    // A known and an unknown path get the same answer, so the method is refused whether or not a
    // controller would match.
    for (const char* target : {"/api/status/", "/api/nothing"}) {
      Response response = Client(Port()).Send(method, target, "{}");
      EXPECT_EQ(response.result_int(), 405) << method << " " << target;
      EXPECT_EQ(response[http::field::allow], "GET, HEAD") << method << " " << target;
      EXPECT_EQ(response[http::field::content_type], "application/json");
      EXPECT_EQ(response.body(), "{\"error\":\"Method Not Allowed\"}");
    }
  }
}

TEST_F(HttpServerTest, LogsEveryRequestWithPeerAndRawHeaders) {
  Start("");
  Client client(Port());
  client.Get("/style.css");
  // The expected port is the client's own local port, which ties the log entry to this very
  // connection.
  std::string expected_call = "> IdHTTPServer1CommandGet CALL; \r\nPeerIP=127.0.0.1\r\nPeerPort=" +
                              std::to_string(client.LocalPort()) + "\r\n";
  EXPECT_NE(log_.Text().find(expected_call), std::string::npos);
  // The headers are logged in the order and spelling in which Send set them, Host before
  // User-Agent.
  EXPECT_NE(log_.Text().find("> IdHTTPServer1CommandGet  \r\nARequestInfo.RawHeaders.Text="
                             "Host: localhost\r\nUser-Agent: grevik-test\r\n"),
            std::string::npos);
}

TEST_F(HttpServerTest, KeepAliveOnServesManyRequestsButA404Closes) {
  Start("KeepAlive=1\r\n");
  Client client(Port());
  EXPECT_EQ(client.Get("/style.css").body(), "body{}");
  // A 405 is an ordinary reply and leaves the connection open, unlike the 404 that follows on the
  // same connection.
  Response second = client.Get("/api/x");
  EXPECT_EQ(second.result_int(), 405);
  EXPECT_TRUE(second.keep_alive());
  Response missing = client.Get("/nothing");
  EXPECT_EQ(missing.result_int(), 404);
  EXPECT_FALSE(missing.keep_alive());
  EXPECT_TRUE(client.ServerClosed());
}

TEST_F(HttpServerTest, KeepAliveOffClosesAfterEveryReply) {
  // The setting is not a test for non-zero: 2 counts as off, just as 0 does.
  Start("KeepAlive=2\r\n");
  Client client(Port());
  Response response = client.Get("/style.css");
  EXPECT_EQ(response.body(), "body{}");
  EXPECT_FALSE(response.keep_alive());
  EXPECT_TRUE(client.ServerClosed());
}

TEST_F(HttpServerTest, PathsOutsideWwwrootGet404) {
  // Two links lead out of wwwroot, one at the file itself and one at a folder on the way. The
  // third stays inside and must keep working, so links are judged by their target and not refused
  // as such.
  fs::create_symlink(folder_.Path() + "secret.txt", fs::path(wwwroot_) / "link-out.txt");
  fs::create_directory_symlink(folder_.Path(), fs::path(wwwroot_) / "up");
  fs::create_symlink("style.css", fs::path(wwwroot_) / "link-in.css");
  Start("");
  // The targets hide the step upwards as plain dots, as %2e and %2F, and as backslashes, so the
  // check has to see the decoded path. %00 would end a C string right after style.css, and that
  // file must not be served for it. The last target begins with /api but still gets the 404 page.
  for (const char* target :
       {"/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E%2Fsecret.txt",
        "/docs/..%2F..%2Fsecret.txt", "/..%5Csecret.txt", "/docs\\..\\..\\secret.txt",
        "/link-out.txt", "/up/secret.txt", "/style.css%00.txt", "/api/../../secret.txt"}) {
    Response response = Client(Port()).Get(target);
    EXPECT_EQ(response.result_int(), 404) << target;
    EXPECT_EQ(response.body(), kInlineNotFound) << target;
  }
  EXPECT_EQ(Client(Port()).Get("/link-in.css").body(), "body{}");
}

TEST_F(HttpServerTest, BadRequestsGetLibraryErrorsAndAClose) {
  Start("");
  struct Case {
    std::string bytes;
    const char* status_line;
  };
  // Each request breaks one rule: no valid request line, a header of more than 20000 bytes, an
  // announced body that is too long, and a method not offered for files. The 2000000 bytes are
  // never sent, so the 413 has to come from the header alone.
  const Case cases[] = {
      {"NONSENSE\r\n\r\n", "HTTP/1.1 400 "},
      {"GET / HTTP/1.1\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n", "HTTP/1.1 431 "},
      {"POST / HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n", "HTTP/1.1 413 "},
      {"DELETE /style.css HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 501 Not Implemented\r\n"},
  };
  for (const Case& c : cases) {
    Client client(Port());
    client.SendRaw(c.bytes);
    std::string reply = client.ReadToEnd();  // returns once the server closes
    EXPECT_EQ(reply.rfind(c.status_line, 0), 0u) << reply;
  }
  // The refused DELETE must have left the file in place, and the request after it shows that the
  // server still answers.
  EXPECT_TRUE(fs::exists(fs::path(wwwroot_) / "style.css"));
  EXPECT_EQ(Client(Port()).Get("/style.css").result_int(), 200);
}

TEST_F(HttpServerTest, OrderlyCloseWithKeepAliveOffDisconnectsAndClearsInput) {
  Start("KeepAlive=0\r\n");
  Client(Port()).Close();
  // This is the last line of the sequence, so once it is there the text read below holds the
  // earlier ones too.
  ASSERT_TRUE(log_.WaitFor("AThread.Connection.InputBuffer.Clear EXIT"));
  std::string text = log_.Text();
  size_t report = text.find("PROCNAME=TForm1.IdHTTPServer1Exception;");
  size_t disconnect_call = text.find("> AThread.Connection.Disconnect CALL\r\n");
  size_t disconnect_exit = text.find("> AThread.Connection.Disconnect EXIT\r\n");
  size_t clear_call = text.find("> AThread.Connection.InputBuffer.Clear CALL\r\n");
  size_t clear_exit = text.find("> AThread.Connection.InputBuffer.Clear EXIT\r\n");
  ASSERT_NE(report, std::string::npos);
  // npos is the largest size_t, so a line missing from the middle fails the comparison in which it
  // stands on the left.
  EXPECT_LT(report, disconnect_call);
  EXPECT_LT(disconnect_call, disconnect_exit);
  EXPECT_LT(disconnect_exit, clear_call);
  EXPECT_LT(clear_call, clear_exit);
}

TEST_F(HttpServerTest, OrderlyCloseWithKeepAliveOnIsOnlyReported) {
  Start("KeepAlive=1\r\n");
  {
    // The client is destroyed at the end of this block, which closes its socket while the server
    // waits for a next request.
    Client client(Port());
    EXPECT_EQ(client.Get("/style.css").result_int(), 200);
  }
  ASSERT_TRUE(log_.WaitFor("PROCNAME=TForm1.IdHTTPServer1Exception;"));
  server_->Stop();  // waits until the connection has ended
  // Counting after Stop means that no late line can be missed: with keep-alive on, neither the
  // disconnect nor the clearing of the input is logged.
  EXPECT_EQ(CountOf(log_.Text(), "AThread.Connection"), 0);
}

TEST_F(HttpServerTest, StartLogsRunningAndStopClosesOpenConnections) {
  Start("KeepAlive=1\r\nTerminateWaitTime=20000\r\n");
  EXPECT_NE(log_.Text().find("> IdHTTPServer1 " + GetText(kTextRunning) + "\r\n"),
            std::string::npos);
  Client client(Port());
  EXPECT_EQ(client.Get("/style.css").result_int(), 200);
  // The client is idle on an open connection here; Stop ends that connection itself and does not
  // wait for the client to leave.
  server_->Stop();
  EXPECT_FALSE(server_->Active());
  EXPECT_TRUE(client.ServerClosed());
}

TEST_F(HttpServerTest, PortInUseIsLoggedAndLeavesTheServerStopped) {
  boost::asio::io_context io;
  // The acceptor gets a free port from the system and keeps listening on it, so the server's own
  // attempt to bind must fail. It has to outlive the call to Start.
  tcp::acceptor taken(io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
  std::string port = std::to_string(taken.local_endpoint().port());
  Start("[HTTPServer]\r\nBindingIp=127.0.0.1\r\nBindingPort=" + port + "\r\n");
  EXPECT_FALSE(server_->Active());
  EXPECT_EQ(server_->Port(), 0);
  std::string text = log_.Text();
  size_t failure = text.find("> Start: EXCEPTION.Message=");
  size_t state = text.find("> IdHTTPServer1 " + GetText(kTextStopped) + "\r\n");
  EXPECT_NE(failure, std::string::npos);
  // Without this check a missing state line would go unnoticed, because npos is greater than the
  // position of the failure.
  EXPECT_NE(state, std::string::npos);
  EXPECT_LT(failure, state);
}

TEST_F(HttpServerTest, BadBindingAddressIsLoggedNotThrown) {
  // These settings bring their own section, so the default address is not put before them. An
  // exception leaving Start would end the test here; the address error must show only in the log
  // and in Active().
  Start("[HTTPServer]\r\nBindingIp=not-an-address\r\nBindingPort=0\r\n");
  EXPECT_FALSE(server_->Active());
  EXPECT_NE(log_.Text().find("> Start: EXCEPTION.Message="), std::string::npos);
}

}  // namespace
}  // namespace grevik
