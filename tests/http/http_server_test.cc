#include "http/http_server.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <filesystem>
#include <future>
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

constexpr char kInlineNotFound[] = "<html><body><h1>404 NOT FOUND</h1></body></html>";

// One client connection to the server under test.
class Client {
 public:
  explicit Client(unsigned short port) : socket_(io_) {
    socket_.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
  }

  Response Send(http::verb method, const std::string& target, const std::string& body = "") {
    http::request<http::string_body> request(method, target, 11);
    request.set(http::field::host, "localhost");
    request.set(http::field::user_agent, "grevik-test");
    if (!body.empty()) request.body() = body;
    request.prepare_payload();
    http::write(socket_, request);
    return Receive(method == http::verb::head);
  }
  Response Get(const std::string& target) { return Send(http::verb::get, target); }

  void SendRaw(const std::string& bytes) {
    boost::asio::write(socket_, boost::asio::buffer(bytes));
  }

  Response Receive(bool head = false) {
    http::response_parser<http::string_body> parser;
    parser.skip(head);
    http::read(socket_, buffer_, parser);
    return parser.release();
  }

  // True when the server has closed the connection (nothing more arrives).
  bool ServerClosed() {
    boost::system::error_code error;
    char byte;
    if (buffer_.size() > 0) return false;
    boost::asio::read(socket_, boost::asio::buffer(&byte, 1), error);
    return error == boost::asio::error::eof || error == boost::asio::error::connection_reset;
  }

  // Everything the server sends until it closes.
  std::string ReadToEnd() {
    std::string all(static_cast<const char*>(buffer_.data().data()), buffer_.size());
    char chunk[4096];
    boost::system::error_code error;
    for (;;) {
      size_t n = socket_.read_some(boost::asio::buffer(chunk), error);
      if (error) return all;
      all.append(chunk, n);
    }
  }

  unsigned short LocalPort() const { return socket_.local_endpoint().port(); }
  void Close() { socket_.close(); }

 private:
  boost::asio::io_context io_;
  tcp::socket socket_;
  boost::beast::flat_buffer buffer_;
};

class HttpServerTest : public ::testing::Test {
 protected:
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
    server_.reset();
    work_.reset();
    io_.stop();
    for (std::thread& thread : threads_) thread.join();
  }

  // Starts the server with these settings lines (BindingPort 0 unless given).
  void Start(const std::string& settings) {
    static int generation = 0;
    std::string ini = folder_.Path() + "grevik" + std::to_string(++generation) + ".ini";
    std::string text = settings.find("[HTTPServer]") == std::string::npos
                           ? "[HTTPServer]\r\nBindingIp=127.0.0.1\r\nBindingPort=0\r\n" + settings
                           : settings;
    folder_.Write(ini, text);
    SetIniFileName(ini);
    server_.emplace(io_, wwwroot_);
    for (auto& [prefix, controller] : controllers_) server_->AddController(prefix, controller);
    server_->StartHTTPServer();
  }
  unsigned short Port() const { return server_->Port(); }

  CaptureLog log_{CaptureLog::Install::kAsGlobal};
  TempFolder folder_;
  std::string wwwroot_;
  std::vector<std::pair<std::string, TApiController>> controllers_;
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
  fs::remove_all(wwwroot_);
  EXPECT_EQ(Client(Port()).Get("/style.css").body(), kInlineNotFound);
}

TEST_F(HttpServerTest, ApiPathsWithoutControllerGet405EmptyJson) {
  Start("");
  for (const char* target : {"/api", "/API/anything/", "/api/x?y=1"}) {
    Response response = Client(Port()).Get(target);
    EXPECT_EQ(response.result_int(), 405) << target;
    EXPECT_EQ(response.reason(), "Method not allowed") << target;
    EXPECT_EQ(response[http::field::content_type], "application/json") << target;
    EXPECT_EQ(response[http::field::content_length], "0") << target;
    EXPECT_EQ(response.body(), "") << target;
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
    ran_on.set_value(std::this_thread::get_id());
    return std::string("{}");
  });
  Start("");
  EXPECT_EQ(Client(Port()).Get("/api/where/").result_int(), 200);
  const std::thread::id controller_thread = ran_on.get_future().get();
  for (const std::thread& io_thread : threads_) EXPECT_NE(controller_thread, io_thread.get_id());
}

TEST_F(HttpServerTest, ConfiguredHeadersOnEveryReplyOnceInSectionOrder) {
  folder_.Write("wwwroot/404.html", "<p>custom 404</p>");
  Start(
      "[ResponseHeaders]\r\nX-First=one\r\nAccess-Control-Allow-Origin=*\r\nbroken line\r\n"
      "Bad Name=1\r\nX-Control=a\x01z\r\n");
  struct Case {
    http::verb method;
    const char* target;
    int status;
  };
  const Case cases[] = {{http::verb::get, "/style.css", 200},
                        {http::verb::get, "/api/x", 405},
                        {http::verb::get, "/nothing", 404},
                        {http::verb::post, "/api/x", 200},
                        {http::verb::head, "/", 200}};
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

TEST_F(HttpServerTest, PostAndHeadGetEmpty200) {
  Start("");
  Client client(Port());
  Response post = client.Send(http::verb::post, "/style.css", "{\"a\":1}");
  EXPECT_EQ(post.result_int(), 200);
  EXPECT_EQ(post[http::field::content_length], "0");
  EXPECT_EQ(post.body(), "");
  Response head = Client(Port()).Send(http::verb::head, "/style.css");
  EXPECT_EQ(head.result_int(), 200);
  EXPECT_EQ(head[http::field::content_length], "0");
}

TEST_F(HttpServerTest, LogsEveryRequestWithPeerAndRawHeaders) {
  Start("");
  Client client(Port());
  client.Get("/style.css");
  std::string expected_call = "> IdHTTPServer1CommandGet CALL; \r\nPeerIP=127.0.0.1\r\nPeerPort=" +
                              std::to_string(client.LocalPort()) + "\r\n";
  EXPECT_NE(log_.Text().find(expected_call), std::string::npos);
  EXPECT_NE(log_.Text().find("> IdHTTPServer1CommandGet  \r\nARequestInfo.RawHeaders.Text="
                             "Host: localhost\r\nUser-Agent: grevik-test\r\n"),
            std::string::npos);
}

TEST_F(HttpServerTest, KeepAliveOnServesManyRequestsButA404Closes) {
  Start("KeepAlive=1\r\n");
  Client client(Port());
  EXPECT_EQ(client.Get("/style.css").body(), "body{}");
  Response second = client.Get("/api/x");
  EXPECT_EQ(second.result_int(), 405);
  EXPECT_TRUE(second.keep_alive());
  Response missing = client.Get("/nothing");
  EXPECT_EQ(missing.result_int(), 404);
  EXPECT_FALSE(missing.keep_alive());
  EXPECT_TRUE(client.ServerClosed());
}

TEST_F(HttpServerTest, KeepAliveOffClosesAfterEveryReply) {
  Start("KeepAlive=2\r\n");
  Client client(Port());
  Response response = client.Get("/style.css");
  EXPECT_EQ(response.body(), "body{}");
  EXPECT_FALSE(response.keep_alive());
  EXPECT_TRUE(client.ServerClosed());
}

TEST_F(HttpServerTest, PathsOutsideWwwrootGet404) {
  fs::create_symlink(folder_.Path() + "secret.txt", fs::path(wwwroot_) / "link-out.txt");
  fs::create_directory_symlink(folder_.Path(), fs::path(wwwroot_) / "up");
  fs::create_symlink("style.css", fs::path(wwwroot_) / "link-in.css");
  Start("");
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
  EXPECT_TRUE(fs::exists(fs::path(wwwroot_) / "style.css"));
  EXPECT_EQ(Client(Port()).Get("/style.css").result_int(), 200);
}

TEST_F(HttpServerTest, OrderlyCloseWithKeepAliveOffDisconnectsAndClearsInput) {
  Start("KeepAlive=0\r\n");
  Client(Port()).Close();
  ASSERT_TRUE(log_.WaitFor("AThread.Connection.InputBuffer.Clear EXIT"));
  std::string text = log_.Text();
  size_t report = text.find("PROCNAME=TForm1.IdHTTPServer1Exception;");
  size_t disconnect_call = text.find("> AThread.Connection.Disconnect CALL\r\n");
  size_t disconnect_exit = text.find("> AThread.Connection.Disconnect EXIT\r\n");
  size_t clear_call = text.find("> AThread.Connection.InputBuffer.Clear CALL\r\n");
  size_t clear_exit = text.find("> AThread.Connection.InputBuffer.Clear EXIT\r\n");
  ASSERT_NE(report, std::string::npos);
  EXPECT_LT(report, disconnect_call);
  EXPECT_LT(disconnect_call, disconnect_exit);
  EXPECT_LT(disconnect_exit, clear_call);
  EXPECT_LT(clear_call, clear_exit);
}

TEST_F(HttpServerTest, OrderlyCloseWithKeepAliveOnIsOnlyReported) {
  Start("KeepAlive=1\r\n");
  {
    Client client(Port());
    EXPECT_EQ(client.Get("/style.css").result_int(), 200);
  }
  ASSERT_TRUE(log_.WaitFor("PROCNAME=TForm1.IdHTTPServer1Exception;"));
  server_->Stop();  // waits until the connection has ended
  EXPECT_EQ(CountOf(log_.Text(), "AThread.Connection"), 0);
}

TEST_F(HttpServerTest, StartLogsRunningAndStopClosesOpenConnections) {
  Start("KeepAlive=1\r\nTerminateWaitTime=20000\r\n");
  EXPECT_NE(log_.Text().find("> IdHTTPServer1 " + GetText(kTextRunning) + "\r\n"),
            std::string::npos);
  Client client(Port());
  EXPECT_EQ(client.Get("/style.css").result_int(), 200);
  server_->Stop();
  EXPECT_FALSE(server_->Active());
  EXPECT_TRUE(client.ServerClosed());
}

TEST_F(HttpServerTest, PortInUseIsLoggedAndLeavesTheServerStopped) {
  boost::asio::io_context io;
  tcp::acceptor taken(io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
  std::string port = std::to_string(taken.local_endpoint().port());
  Start("[HTTPServer]\r\nBindingIp=127.0.0.1\r\nBindingPort=" + port + "\r\n");
  EXPECT_FALSE(server_->Active());
  EXPECT_EQ(server_->Port(), 0);
  std::string text = log_.Text();
  size_t failure = text.find("> Start: EXCEPTION.Message=");
  size_t state = text.find("> IdHTTPServer1 " + GetText(kTextStopped) + "\r\n");
  EXPECT_NE(failure, std::string::npos);
  EXPECT_NE(state, std::string::npos);
  EXPECT_LT(failure, state);
}

TEST_F(HttpServerTest, BadBindingAddressIsLoggedNotThrown) {
  Start("[HTTPServer]\r\nBindingIp=not-an-address\r\nBindingPort=0\r\n");
  EXPECT_FALSE(server_->Active());
  EXPECT_NE(log_.Text().find("> Start: EXCEPTION.Message="), std::string::npos);
}

}  // namespace
}  // namespace grevik
